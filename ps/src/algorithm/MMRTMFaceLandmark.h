#pragma once
// Landmark model run by the pose-detector runtime: for each face box the model's points with one
// confidence each.
#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "FaceRecords.h"

struct mmdeploy_pose_detector;

class MMRTMFaceLandmark {
 public:
  MMRTMFaceLandmark(const std::string& dir, int warmUpHeight, int warmUpWidth);
  ~MMRTMFaceLandmark();
  MMRTMFaceLandmark(const MMRTMFaceLandmark&) = delete;
  MMRTMFaceLandmark& operator=(const MMRTMFaceLandmark&) = delete;

  // One record per face of label 1, in order; points rounded and clamped onto the picture.
  void predictLandmarks(const cv::Mat& image, const std::vector<FaceRecord>& faces,
                        std::vector<FaceRecord>& results);
  void warmUp(int runs);

 private:
  int warmUpHeight;
  int warmUpWidth;
  std::string device = "cpu";
  mmdeploy_pose_detector* poseDetector = nullptr;
};
