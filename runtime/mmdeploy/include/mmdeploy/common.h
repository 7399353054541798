/*
 * Declares the plain C types and the device and context calls on which the model and pose-detector
 * headers build. Each create call returns an int status and hands back an opaque handle through
 * its last argument; a matching destroy call takes that handle. The context is what
 * mmdeploy_pose_detector_create_v2() takes beside the model.
 */
#ifndef MMDEPLOY_COMMON_H
#define MMDEPLOY_COMMON_H
/* Pose-detector runtime: status codes, picture and handle types shared by every call. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Zero means success. Exception::what() in common.hpp switches over these codes, so a new one
   without a case there reads "unknown error". */
typedef enum mmdeploy_status_t {
  MMDEPLOY_SUCCESS = 0,
  MMDEPLOY_E_INVALID_ARG = 1,
  MMDEPLOY_E_NOT_SUPPORTED = 2,
  MMDEPLOY_E_OUT_OF_RANGE = 3,
  MMDEPLOY_E_OUT_OF_MEMORY = 4,
  MMDEPLOY_E_FILE_NOT_EXIST = 5,
  MMDEPLOY_E_FAIL = 6,
  MMDEPLOY_STATUS_COUNT = 7
} mmdeploy_status_t;

typedef enum mmdeploy_pixel_format_t {
  MMDEPLOY_PIXEL_FORMAT_BGR = 0,
  MMDEPLOY_PIXEL_FORMAT_RGB = 1,
  MMDEPLOY_PIXEL_FORMAT_GRAYSCALE = 2,
  MMDEPLOY_PIXEL_FORMAT_NV12 = 3,
  MMDEPLOY_PIXEL_FORMAT_NV21 = 4,
  MMDEPLOY_PIXEL_FORMAT_BGRA = 5,
  MMDEPLOY_PIXEL_FORMAT_COUNT = 6
} mmdeploy_pixel_format_t;

typedef enum mmdeploy_data_type_t {
  MMDEPLOY_DATA_TYPE_FLOAT = 0,
  MMDEPLOY_DATA_TYPE_HALF = 1,
  MMDEPLOY_DATA_TYPE_UINT8 = 2,
  MMDEPLOY_DATA_TYPE_INT32 = 3,
  MMDEPLOY_DATA_TYPE_COUNT = 4
} mmdeploy_data_type_t;

typedef enum mmdeploy_context_type_t {
  MMDEPLOY_TYPE_DEVICE = 0,
  MMDEPLOY_TYPE_STREAM = 1,
  MMDEPLOY_TYPE_MODEL = 2,
  MMDEPLOY_TYPE_SCHEDULER = 3,
  MMDEPLOY_TYPE_PROFILER = 4
} mmdeploy_context_type_t;

/* Incomplete struct types limit callers to pointers, which keeps the layouts private to the
   runtime. */
typedef struct mmdeploy_device* mmdeploy_device_t;
typedef struct mmdeploy_context* mmdeploy_context_t;

/* One interleaved picture; rows are packed (no stride). */
typedef struct mmdeploy_mat_t {
  /* With no stride, row y of a BGR picture starts y * width * channel elements in: at width 4 and
     channel 3, row 1 starts at element 12. */
  uint8_t* data;
  int height;
  int width;
  int channel;
  mmdeploy_pixel_format_t format;
  mmdeploy_data_type_t type;
  mmdeploy_device_t device;
} mmdeploy_mat_t;

typedef struct mmdeploy_rect_t {
  float left;
  float top;
  float right;
  float bottom;
} mmdeploy_rect_t;

typedef struct mmdeploy_point_t {
  float x;
  float y;
} mmdeploy_point_t;

/* Only "cpu" with index 0 exists. */
int mmdeploy_device_create(const char* device_name, int device_id, mmdeploy_device_t* device);
void mmdeploy_device_destroy(mmdeploy_device_t device);

int mmdeploy_context_create(mmdeploy_context_t* context);
/* Adds a device (type MMDEPLOY_TYPE_DEVICE) to the context; other kinds are not supported. */
int mmdeploy_context_add(mmdeploy_context_t context, mmdeploy_context_type_t type, const char* name,
                         const void* object);
void mmdeploy_context_destroy(mmdeploy_context_t context);

#ifdef __cplusplus
}
#endif

#endif
