#ifndef MMDEPLOY_MODEL_H
#define MMDEPLOY_MODEL_H
/* A landmark model folder: a descriptor "pose_model.ini" and the files it names. */
#include <mmdeploy/common.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mmdeploy_model* mmdeploy_model_t;

int mmdeploy_model_create_by_path(const char* path, mmdeploy_model_t* model);
void mmdeploy_model_destroy(mmdeploy_model_t model);

#ifdef __cplusplus
}
#endif

#endif
