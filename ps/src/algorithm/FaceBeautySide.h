#pragma once
// Helpers shared by the side-face operations (profile, chin, forehead, jaw and nose).
#include <opencv2/core.hpp>

#include <cmath>

#include "FaceBeautyWarpTasks.h"
#include "FaceRecords.h"

namespace fbside {

// +1 for x > 0, -1 otherwise (the operations never see x = 0 here).
inline float sgn(float x) { return x > 0 ? 1.f : -1.f; }

// Euclidean distance in single precision.
inline float distance(cv::Point2d a, cv::Point2d b) {
  const float dx = static_cast<float>(a.x - b.x);
  const float dy = static_cast<float>(a.y - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

// Frame of every side operation: out and pts start as copies of the base; true when x is 0,
// which leaves them so.
inline bool baseCopies(const cv::Mat& image, const LandmarkList& landmarks, cv::Mat& out,
                       LandmarkList& pts, float x) {
  out = image.clone();
  pts = landmarks;
  return x == 0.f;
}

// The single translation warp of a side operation, on the calling thread: `out` is replaced by
// the warped copy and `pts` moved with the pixels.
inline void shift(cv::Mat& out, LandmarkList& pts, cv::Point2d start, cv::Point2d end, float r,
                  float s) {
  out = fbwarp::workers().translateLandmarks(out, pts, static_cast<float>(start.x),
                                             static_cast<float>(start.y), static_cast<float>(end.x),
                                             static_cast<float>(end.y), r, s);
}

}  // namespace fbside
