// Brush operations: one manual stroke, click or drag. The main window re-bases the engine on
// each result, so strokes accumulate. Warping brushes run their one worker on the calling
// thread.
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "FaceBeautyProcess.h"
#include "FaceBeautyRetouch.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"
#include "Landmarks.h"

namespace {

// A stroke mask the brush can use on a picture of `size`.
bool usableStroke(const cv::Mat& stroke, cv::Size size, const char* operation) {
  if (stroke.empty() || stroke.type() != CV_8UC1 || stroke.size() != size) {
    LOG(ERROR) << operation << ": the stroke mask must be 8-bit single-channel of the picture's "
               << "size (" << size.width << "x" << size.height << ", mask " << stroke.cols << "x"
               << stroke.rows << " type " << stroke.type() << ")";
    return false;
  }
  return true;
}

}  // namespace

bool FaceBeautyProcess::brushBigEye(cv::Mat& out, LandmarkList& outPts, float strength,
                                    const cv::Point2d& centre, float radius) {
  out = image.clone();
  if (strength == 0.f) return true;
  if (!hasPicture("brushBigEye")) return false;
  const cv::Mat indexMap = buildLandmarkIndexMap(image.size(), landmarks);
  cv::Mat warpedMap = indexMap.clone();
  // At strength 99 the centre grows by about 5 %.
  fbwarp::workers().circle(image, out, indexMap, warpedMap, centre, radius,
                           static_cast<float>(strength / 20.0));
  outPts = landmarks;
  readBackLandmarks(warpedMap, outPts, lm::kCount);
  return true;
}

bool FaceBeautyProcess::brushFaceSlim(cv::Mat& out, LandmarkList& outPts, const cv::Point& from,
                                      const cv::Point& to, float radius, float strength) {
  out = image.clone();
  if (strength == 0.f) return true;
  if (!hasPicture("brushFaceSlim")) return false;
  const cv::Mat indexMap = buildLandmarkIndexMap(image.size(), landmarks);
  cv::Mat warpedMap = indexMap.clone();
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  // A drag longer than 90 % of the brush radius is cut to that length along its direction.
  const double limit = radius * 0.9;
  cv::Point end = to;
  if (d > limit) {
    end = {static_cast<int>(from.x + dx * limit / d), static_cast<int>(from.y + dy * limit / d)};
  }
  fbwarp::workers().translate(image, out, indexMap, warpedMap, static_cast<float>(from.x),
                              static_cast<float>(from.y), static_cast<float>(end.x),
                              static_cast<float>(end.y), radius, strength);
  outPts = landmarks;
  readBackLandmarks(warpedMap, outPts, lm::kCount);
  return true;
}

bool FaceBeautyProcess::brushLayer(cv::Mat& out, cv::Mat& stroke, float strength,
                                   const cv::Mat& layer, double layerScale, const char* operation) {
  out = image.clone();
  if (strength == 0.f) return true;
  if (!hasFace(operation) || !hasPicture(operation) ||
      !fbretouch::usableLayer(layer, image.size(), CV_8UC3, operation, "layer") ||
      !usableStroke(stroke, image.size(), operation)) {
    return false;
  }
  const float s = static_cast<float>(strength / 100.0);
  fbretouch::boxBlur(stroke, fbretouch::faceBlur(fbretouch::faceKernel(landmarks)));
  // A new picture for the scaled overlay: the prepared layer serves every later stroke.
  cv::Mat overlay;
  if (layerScale != 1.0) {
    layer.convertTo(overlay, CV_8UC3, layerScale);
  } else {
    overlay = layer;
  }
  out = maskBlendWeighted(image, overlay, stroke, static_cast<float>(1.0 - s), s);
  return true;
}

bool FaceBeautyProcess::brushBrightEye(cv::Mat& out, cv::Mat& stroke, float strength) {
  return brushLayer(out, stroke, strength, brightEyeLayer, 1.2, "brushBrightEye");
}

bool FaceBeautyProcess::brushDarkCircle(cv::Mat& out, cv::Mat& stroke, float strength) {
  return brushLayer(out, stroke, strength, darkCircleLayer, 1.0, "brushDarkCircle");
}

bool FaceBeautyProcess::brushBlemishRemoval(cv::Mat& picture, const cv::Point2d& centre,
                                            float radius) {
  if (picture.empty() || picture.depth() != CV_8U ||
      (picture.channels() != 1 && picture.channels() != 3)) {
    LOG(ERROR) << "brushBlemishRemoval: the picture must be an 8-bit picture (type "
               << picture.type() << ")";
    return false;
  }
  cv::Mat mask = cv::Mat::zeros(picture.size(), CV_8UC1);
  const cv::Point c(static_cast<int>(std::lrint(centre.x)), static_cast<int>(std::lrint(centre.y)));
  cv::circle(mask, c, static_cast<int>(radius), cv::Scalar(255), -1, cv::LINE_8, 0);
  // A click that reaches an eye corner, a brow, the lips or a nostril must not erase the feature:
  // the brush fills only the skin around it.
  if (landmarks.size() >= static_cast<size_t>(lm::kCount)) {
    const cv::Mat features = fbretouch::featureMask(picture.size(), landmarks);
    if (fbretouch::meetsFeature(features, fbretouch::spotBox(c, static_cast<int>(radius)))) {
      mask.setTo(0, features);
      LOG(INFO) << "brushBlemishRemoval: the spot at (" << c.x << ", " << c.y
                << ") reaches an eye, brow, lip or nostril; those pixels are left alone";
      if (cv::countNonZero(mask) == 0) return true;
    }
  }
  picture = inpaintRegion(picture, mask);
  return true;
}

bool FaceBeautyProcess::brushWrinkleRemoval(cv::Mat& picture, cv::Mat stroke, int /*brushSize*/) {
  const char* op = "brushWrinkleRemoval";
  if (picture.empty() || picture.type() != CV_8UC3) {
    LOG(ERROR) << op << ": the picture must be 8-bit BGR (type " << picture.type() << ")";
    return false;
  }
  if (!hasFace(op) || !usableStroke(stroke, picture.size(), op) ||
      !fbretouch::usableLayer(wrinkleLayer, picture.size(), CV_32FC3, op, "wrinkle layer")) {
    return false;
  }
  const int k = fbretouch::faceKernel(landmarks);

  // The ring: pixels within one pixel of the stroke's edge, on both sides.
  const cv::Mat e = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
  cv::Mat inner, outer, ring;
  cv::erode(stroke, inner, e);
  cv::dilate(stroke, outer, e);
  cv::bitwise_xor(outer, inner, ring);

  long sums[3] = {0, 0, 0};
  long count = 0;
  for (int y = 0; y < ring.rows; ++y) {
    const uchar* r = ring.ptr<uchar>(y);
    const cv::Vec3b* px = picture.ptr<cv::Vec3b>(y);
    for (int x = 0; x < ring.cols; ++x) {
      if (r[x] == 0) continue;
      for (int c = 0; c < 3; ++c) sums[c] += px[x][c];
      ++count;
    }
  }
  // No ring (a stroke that is empty, or covers the whole picture): there is no surrounding
  // colour to fill with, so the picture stays as it is.
  if (count == 0) return true;
  const cv::Scalar ringColour(static_cast<double>(sums[0] / count),
                              static_cast<double>(sums[1] / count),
                              static_cast<double>(sums[2] / count));

  // F: the picture with the fully painted pixels in the ring colour, blurred.
  cv::Mat f(picture.size(), CV_8UC3, ringColour);
  cv::Mat keep;
  cv::bitwise_not(stroke, keep);
  picture.copyTo(f, keep);
  fbretouch::boxBlur(f, fbretouch::odd(k / 2));

  // D keeps half of the skin detail of the moment the layer was prepared.
  cv::Mat ff;
  f.convertTo(ff, CV_32FC3);
  cv::Mat d;
  cv::Mat(ff + 0.5 * (wrinkleLayer - cv::Scalar::all(128))).convertTo(d, CV_8UC3);

  fbretouch::boxBlur(stroke, fbretouch::faceBlur(k));
  picture = maskBlendWeighted(picture, d, stroke, 0.7f, 0.3f);
  return true;
}
