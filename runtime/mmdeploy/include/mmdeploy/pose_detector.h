#ifndef MMDEPLOY_POSE_DETECTOR_H
#define MMDEPLOY_POSE_DETECTOR_H
/* Top-down pose detector: the model's points inside given boxes of a picture. */
#include <mmdeploy/common.h>
#include <mmdeploy/model.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mmdeploy_pose_detection_t {
  mmdeploy_point_t* point;
  float* score;
  int length;
} mmdeploy_pose_detection_t;

typedef struct mmdeploy_pose_detector* mmdeploy_pose_detector_t;

/* The detector keeps what it needs of the model and the context: both may be destroyed
   afterwards. */
int mmdeploy_pose_detector_create_v2(mmdeploy_model_t model, mmdeploy_context_t context,
                                     mmdeploy_pose_detector_t* detector);

/* bboxes holds bbox_count[i] boxes for picture i, pictures in order. With bboxes or bbox_count
   null every picture is one box covering it whole. *results receives one entry per box. */
int mmdeploy_pose_detector_apply_bbox(mmdeploy_pose_detector_t detector, const mmdeploy_mat_t* mats,
                                      int mat_count, const mmdeploy_rect_t* bboxes,
                                      const int* bbox_count, mmdeploy_pose_detection_t** results);

void mmdeploy_pose_detector_release_result(mmdeploy_pose_detection_t* results, int count);
void mmdeploy_pose_detector_destroy(mmdeploy_pose_detector_t detector);

#ifdef __cplusplus
}
#endif

#endif
