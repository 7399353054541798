// Landmark model on the pose-detector runtime.
#include "MMRTMFaceLandmark.h"

#include <mmdeploy/model.h>
#include <mmdeploy/pose_detector.h>
#include <mmdeploy/common.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

// Turns a failing runtime status into an exception, so the calls wrapped in it need no branches of
// their own and cleanup is left to destructors on the way out.
void check(int status) {
  if (status != MMDEPLOY_SUCCESS) throw mmdeploy::Exception(status);
}

struct DeviceDeleter {
  void operator()(mmdeploy_device* d) const { mmdeploy_device_destroy(d); }
};
struct ContextDeleter {
  void operator()(mmdeploy_context* c) const { mmdeploy_context_destroy(c); }
};
struct ModelDeleter {
  void operator()(mmdeploy_model* m) const { mmdeploy_model_destroy(m); }
};

// The runtime's picture record for a cv::Mat; other layouts are refused before the runtime runs.
mmdeploy_mat_t toRuntimePicture(const cv::Mat& image) {
  // Value-initialised, so a field not set below is zero. The record borrows the Mat's pixels
  // through data: the Mat must outlive it and must not be reallocated meanwhile.
  mmdeploy_mat_t m{};
  switch (image.channels()) {
    case 1:
      m.format = MMDEPLOY_PIXEL_FORMAT_GRAYSCALE;
      break;
    case 3:
      m.format = MMDEPLOY_PIXEL_FORMAT_BGR;
      break;
    case 4:
      m.format = MMDEPLOY_PIXEL_FORMAT_BGRA;
      break;
    default:
      throw mmdeploy::Exception(MMDEPLOY_E_NOT_SUPPORTED);
  }
  switch (image.depth()) {
    case CV_8U:
      m.type = MMDEPLOY_DATA_TYPE_UINT8;
      break;
    case CV_32F:
      m.type = MMDEPLOY_DATA_TYPE_FLOAT;
      break;
    default:
      throw mmdeploy::Exception(MMDEPLOY_E_NOT_SUPPORTED);
  }
  m.data = image.data;
  m.height = image.rows;
  m.width = image.cols;
  m.channel = image.channels();
  m.device = nullptr;
  return m;
}

// Owns one call's detections and frees them on scope exit, also when a later step throws. The
// release call needs the number of items, so count has to be set once the runtime has filled
// items; until then it stays 0.
struct Results {
  mmdeploy_pose_detection_t* items = nullptr;
  int count = 0;
  ~Results() { mmdeploy_pose_detector_release_result(items, count); }
};

// Nearest whole pixel inside 0..limit - 1.
float onPixel(float v, int limit) {
  // NaN is sent to 0 first, because clamp's comparisons would let it through. limit must be at
  // least 1. With limit 640, 639.7 rounds to 640 and is clamped to 639.
  if (std::isnan(v)) return 0.f;
  const double r = std::round(double(v));
  return float(std::clamp(r, 0.0, double(limit - 1)));
}

}  // namespace

MMRTMFaceLandmark::MMRTMFaceLandmark(const std::string& dir, int warmUpHeight_, int warmUpWidth_)
    : warmUpHeight(warmUpHeight_), warmUpWidth(warmUpWidth_) {
  try {
    // Declared so that they go in the order model, context, device.
    std::unique_ptr<mmdeploy_device, DeviceDeleter> dev;
    std::unique_ptr<mmdeploy_context, ContextDeleter> context;
    std::unique_ptr<mmdeploy_model, ModelDeleter> model;
    mmdeploy_device_t d = nullptr;
    check(mmdeploy_device_create(device.c_str(), 0, &d));
    dev.reset(d);
    mmdeploy_context_t c = nullptr;
    mmdeploy_context_create(&c);
    context.reset(c);
    // The detector is created from the context, so the device has to be in it before the create
    // call below.
    mmdeploy_context_add(c, MMDEPLOY_TYPE_DEVICE, nullptr, d);
    mmdeploy_model_t m = nullptr;
    check(mmdeploy_model_create_by_path(dir.c_str(), &m));
    model.reset(m);
    mmdeploy_pose_detector_t detector = nullptr;
    check(mmdeploy_pose_detector_create_v2(m, c, &detector));
    // The last step that matters: the member is set after the creation has succeeded, and the
    // detector stays alive when the three handles above are destroyed at the end of this block.
    poseDetector = detector;
  } catch (const std::exception& e) {
    std::cerr << "MMRTMFaceLandmark model init failed! weight_path: " << dir
              << ", err: " << e.what() << std::endl;
    // Callers see one exception type with the message kept; the runtime's own status code does not
    // travel further.
    throw std::runtime_error(e.what());
  }
}

MMRTMFaceLandmark::~MMRTMFaceLandmark() {
  if (poseDetector) mmdeploy_pose_detector_destroy(poseDetector);
}

void MMRTMFaceLandmark::predictLandmarks(const cv::Mat& image, const std::vector<FaceRecord>& faces,
                                         std::vector<FaceRecord>& results) {
  // Cleared before faces is read, so results must not be the same vector as faces. A throw further
  // down leaves it empty.
  results.clear();
  std::vector<mmdeploy_rect_t> boxes;
  std::vector<const FaceRecord*> sent;
  const float maxX = float(image.cols - 1);
  const float maxY = float(image.rows - 1);
  for (const FaceRecord& face : faces) {
    if (face.box.label != 1) continue;
    const FaceBox& b = face.box;
    // Corners are clamped to the last pixel: in a picture 640 wide, x1 = -12 and x2 = 700 become 0
    // and 639. boxes and sent grow together, so detection i belongs to sent[i] even when faces
    // were skipped.
    boxes.push_back({std::max(std::min(b.x1, maxX), 0.f), std::max(std::min(b.y1, maxY), 0.f),
                     std::max(std::min(b.x2, maxX), 0.f), std::max(std::min(b.y2, maxY), 0.f)});
    sent.push_back(&face);
  }
  // With no face of label 1 the runtime is not called and the result is empty.
  if (boxes.empty()) return;

  // The runtime reads packed rows.
  const cv::Mat packed = image.isContinuous() ? image : image.clone();
  const mmdeploy_mat_t picture = toRuntimePicture(packed);
  const int count = int(boxes.size());
  Results res;
  check(mmdeploy_pose_detector_apply_bbox(poseDetector, &picture, 1, boxes.data(), &count,
                                          &res.items));
  res.count = count;

  std::vector<FaceRecord> made;
  made.reserve(sent.size());
  for (int i = 0; i < count; ++i) {
    FaceRecord rec;
    // The record keeps the caller's box as given, not the clamped copy sent to the runtime.
    rec.box = sent[i]->box;
    const mmdeploy_pose_detection_t& r = res.items[i];
    rec.landmarks.points.reserve(r.length);
    rec.landmarks.scores.reserve(r.length);
    for (int k = 0; k < r.length; ++k) {
      rec.landmarks.points.emplace_back(onPixel(r.point[k].x, image.cols),
                                        onPixel(r.point[k].y, image.rows));
      rec.landmarks.scores.push_back(r.score[k]);
    }
    made.push_back(std::move(rec));
  }
  // Records are built aside and handed over when complete, so the caller gets the full list or an
  // empty one.
  results.swap(made);
}

void MMRTMFaceLandmark::warmUp(int runs) {
  const cv::Mat blank = cv::Mat::zeros(warmUpHeight, warmUpWidth, CV_8UC3);
  const mmdeploy_mat_t picture = toRuntimePicture(blank);
  for (int i = 0; i < runs; ++i) {
    Results res;
    // With no boxes given, the whole blank picture serves as the single box, which is why one item
    // is released per run.
    check(
        mmdeploy_pose_detector_apply_bbox(poseDetector, &picture, 1, nullptr, nullptr, &res.items));
    res.count = 1;
  }
}
