// The C entry points: handles, argument checks and the conversion of pictures and boxes.
#include <mmdeploy/common.h>
#include <mmdeploy/model.h>
#include <mmdeploy/pose_detector.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Backend.h"
#include "Descriptor.h"
#include "Status.h"

using pelmar::pose::Backend;
using pelmar::pose::Box;
using pelmar::pose::Descriptor;
using pelmar::pose::guarded;
using pelmar::pose::StatusError;

struct mmdeploy_device {
  std::string name;
  int id;
};

// device.id has no initial value, so device means something only once hasDevice is true.
struct mmdeploy_context {
  bool hasDevice = false;
  mmdeploy_device device;
};

// Holds the descriptor alone; the backend is loaded from it when a detector is created, so a bad
// backend name shows up there and not at model creation.
struct mmdeploy_model {
  Descriptor descriptor;
};

struct mmdeploy_pose_detector {
  std::shared_ptr<const Backend> backend;
};

namespace pelmar::pose {

// The name must match exactly. An unknown one throws, so a detector handle is not created without
// a backend.
std::shared_ptr<const Backend> loadBackend(const Descriptor& d) {
  const std::string backend = d.text("backend");
  if (backend == "simcc-ncnn") return loadSimccBackend(d);
  if (backend == "dlib-shape-predictor") return loadShapePredictorBackend(d);
  if (backend == "regression-ncnn") return loadRegressionBackend(d);
  throw StatusError(MMDEPLOY_E_NOT_SUPPORTED, "unknown backend '" + backend + "'");
}

// A three-channel picture comes back as another header on the same pixels, so writing to the
// result would change the input. Any count other than 1 or 3 is taken for BGRA, which holds for
// pictures from wrapPicture().
cv::Mat asBgr(const cv::Mat& image) {
  if (image.channels() == 3) return image;
  cv::Mat bgr;
  cv::cvtColor(image, bgr, image.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
  return bgr;
}

}  // namespace pelmar::pose

namespace {

// Reports by throwing, so call it inside guarded(): the exception must not leave an extern "C"
// function.
void require(bool ok, const char* what) {
  if (!ok) throw StatusError(MMDEPLOY_E_INVALID_ARG, what);
}

// A view of the caller's pixels as BGR, grey or BGRA; RGB pictures are converted.
cv::Mat wrapPicture(const mmdeploy_mat_t& m) {
  require(m.data != nullptr, "a picture has no pixels");
  require(m.height > 0 && m.width > 0, "a picture has no size");
  int depth = -1;
  switch (m.type) {
    case MMDEPLOY_DATA_TYPE_UINT8:
      depth = CV_8U;
      break;
    case MMDEPLOY_DATA_TYPE_FLOAT:
      depth = CV_32F;
      break;
    default:
      throw StatusError(MMDEPLOY_E_NOT_SUPPORTED, "only 8-bit and float pictures are supported");
  }
  int channels = 0;
  switch (m.format) {
    case MMDEPLOY_PIXEL_FORMAT_BGR:
    case MMDEPLOY_PIXEL_FORMAT_RGB:
      channels = 3;
      break;
    case MMDEPLOY_PIXEL_FORMAT_GRAYSCALE:
      channels = 1;
      break;
    case MMDEPLOY_PIXEL_FORMAT_BGRA:
      channels = 4;
      break;
    default:
      throw StatusError(MMDEPLOY_E_NOT_SUPPORTED, "only BGR, RGB, grey and BGRA pictures");
  }
  // The view's layout is built from the format, so a differing channel count would make OpenCV
  // step through the caller's buffer wrongly.
  require(m.channel == channels, "a picture's channel count does not match its format");
  // Copies nothing and assumes rows without padding: a BGR picture of 8-bit pixels 100 wide must
  // have rows of exactly 300 bytes. The caller's buffer has to outlive the view.
  cv::Mat view(m.height, m.width, CV_MAKETYPE(depth, channels), m.data);
  if (m.format != MMDEPLOY_PIXEL_FORMAT_RGB) return view;
  cv::Mat bgr;
  cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

// count must be the number of entries in use. Entries filled only in part are fine as long as
// their unset pointers are null, since delete[] ignores null.
void freeResults(mmdeploy_pose_detection_t* results, int count) {
  if (results == nullptr) return;
  for (int i = 0; i < count; ++i) {
    delete[] results[i].point;
    delete[] results[i].score;
  }
  delete[] results;
}

}  // namespace

extern "C" {

int mmdeploy_device_create(const char* device_name, int device_id, mmdeploy_device_t* device) {
  return guarded("mmdeploy_device_create", [&] {
    require(device != nullptr && device_name != nullptr, "no device name or handle");
    *device = nullptr;
    // The only device accepted is "cpu" with id 0.
    if (std::strcmp(device_name, "cpu") != 0 || device_id != 0) {
      throw StatusError(MMDEPLOY_E_NOT_SUPPORTED, std::string("no device '") + device_name + "' " +
                                                      std::to_string(device_id));
    }
    *device = new mmdeploy_device{device_name, device_id};
  });
}

void mmdeploy_device_destroy(mmdeploy_device_t device) { delete device; }

int mmdeploy_context_create(mmdeploy_context_t* context) {
  return guarded("mmdeploy_context_create", [&] {
    require(context != nullptr, "no context handle");
    *context = new mmdeploy_context;
  });
}

int mmdeploy_context_add(mmdeploy_context_t context, mmdeploy_context_type_t type,
                         const char* /*name*/, const void* object) {
  return guarded("mmdeploy_context_add", [&] {
    require(context != nullptr && object != nullptr, "no context or object");
    if (type != MMDEPLOY_TYPE_DEVICE) {
      throw StatusError(MMDEPLOY_E_NOT_SUPPORTED, "only devices can be added to a context");
    }
    // The type tag checked above is all that vouches for this cast. The device is copied, so its
    // handle may be destroyed afterwards; adding a second device replaces the first.
    context->device = *static_cast<const mmdeploy_device*>(object);
    context->hasDevice = true;
  });
}

void mmdeploy_context_destroy(mmdeploy_context_t context) { delete context; }

int mmdeploy_model_create_by_path(const char* path, mmdeploy_model_t* model) {
  return guarded("mmdeploy_model_create_by_path", [&] {
    require(model != nullptr && path != nullptr, "no model path or handle");
    *model = nullptr;
    *model = new mmdeploy_model{Descriptor::read(path)};
  });
}

void mmdeploy_model_destroy(mmdeploy_model_t model) { delete model; }

int mmdeploy_pose_detector_create_v2(mmdeploy_model_t model, mmdeploy_context_t context,
                                     mmdeploy_pose_detector_t* detector) {
  return guarded("mmdeploy_pose_detector_create_v2", [&] {
    require(model != nullptr && detector != nullptr, "no model or detector handle");
    *detector = nullptr;
    // A null context, or one without a device, is accepted and means the cpu.
    if (context != nullptr && context->hasDevice && context->device.name != "cpu") {
      throw StatusError(MMDEPLOY_E_NOT_SUPPORTED, "the detector runs on the cpu only");
    }
    // The backend owns everything it loaded, so the model handle may go first.
    *detector = new mmdeploy_pose_detector{pelmar::pose::loadBackend(model->descriptor)};
  });
}

// Results form one flat array in picture order, then box order. Counts of {2, 0, 1} give three
// entries: 0 and 1 for the first picture, 2 for the third. The caller passes that total to
// mmdeploy_pose_detector_release_result().
int mmdeploy_pose_detector_apply_bbox(mmdeploy_pose_detector_t detector, const mmdeploy_mat_t* mats,
                                      int mat_count, const mmdeploy_rect_t* bboxes,
                                      const int* bbox_count, mmdeploy_pose_detection_t** results) {
  // Kept outside the lambda so that they survive an exception and the cleanup below can see what
  // was allocated.
  mmdeploy_pose_detection_t* out = nullptr;
  int made = 0;
  const int status = guarded("mmdeploy_pose_detector_apply_bbox", [&] {
    require(detector != nullptr && results != nullptr, "no detector or result handle");
    *results = nullptr;
    require(mats != nullptr && mat_count > 0, "no pictures");
    // If either array is missing, both are ignored and each picture gets one box covering all of
    // it.
    const bool wholePictures = bboxes == nullptr || bbox_count == nullptr;
    int total = 0;
    for (int i = 0; i < mat_count; ++i) {
      const int n = wholePictures ? 1 : bbox_count[i];
      require(n >= 0, "a negative box count");
      total += n;
    }
    std::vector<cv::Mat> pictures;
    // Wrapping every picture first makes a bad one fail before any network runs, and an RGB
    // picture is converted once rather than once per box.
    for (int i = 0; i < mat_count; ++i) pictures.push_back(wrapPicture(mats[i]));
    // No boxes at all counts as success, with *results left null.
    if (total == 0) return;

    // The trailing () zeroes the entries, which gives freeResults() null pointers wherever an
    // allocation was not reached.
    out = new mmdeploy_pose_detection_t[total]();
    std::vector<cv::Point2f> points;
    std::vector<float> scores;
    // Runs on across pictures, as the boxes of all pictures lie back to back in bboxes.
    const mmdeploy_rect_t* next = bboxes;
    for (int i = 0; i < mat_count; ++i) {
      const cv::Mat& picture = pictures[i];
      const int n = wholePictures ? 1 : bbox_count[i];
      for (int b = 0; b < n; ++b) {
        // The corners are the first and last pixel, so a picture 640 wide has right = 639.
        Box box{0.f, 0.f, float(picture.cols - 1), float(picture.rows - 1)};
        if (!wholePictures) {
          const mmdeploy_rect_t& r = *next++;
          // Infinities are refused as well as NaN; either would spread through the backend's crop
          // arithmetic.
          require(std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
                      std::isfinite(r.bottom),
                  "a box corner is not a number");
          box = Box{r.left, r.top, r.right, r.bottom};
        }
        // points and scores are reused from box to box; the backend sets their size, and length is
        // read from it below.
        detector->backend->apply(picture, box, points, scores);
        // made goes up before the two arrays are allocated, so if the second allocation throws,
        // the first is still freed with this entry.
        mmdeploy_pose_detection_t& res = out[made++];
        res.length = int(points.size());
        res.point = new mmdeploy_point_t[points.size()];
        res.score = new float[points.size()];
        for (size_t k = 0; k < points.size(); ++k) {
          res.point[k] = mmdeploy_point_t{points[k].x, points[k].y};
          res.score[k] = scores[k];
        }
      }
    }
    *results = out;
  });
  // *results is set as the last step of the lambda, so after a failure the caller holds no pointer
  // to what is freed here.
  if (status != MMDEPLOY_SUCCESS) freeResults(out, made);
  return status;
}

// count is the number of entries over all pictures, not the number of pictures; a smaller value
// would leak the remaining point and score arrays.
void mmdeploy_pose_detector_release_result(mmdeploy_pose_detection_t* results, int count) {
  freeResults(results, count);
}

void mmdeploy_pose_detector_destroy(mmdeploy_pose_detector_t detector) { delete detector; }

}  // extern "C"
