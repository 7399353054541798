#pragma once
// Label map for the synthetic frontal face: an upper-lid band (12) over each eye and round
// pupils (8) of a given radius at the eye-centre points.
#include <opencv2/imgproc.hpp>

#include <vector>

#include "FaceRecords.h"

namespace pelmar::test {

inline cv::Mat eyeLabels(const LandmarkList& p, cv::Size size, int pupilRadius) {
  cv::Mat labels = cv::Mat::zeros(size, CV_8UC1);
  const double lift = 0.2 * (p[72].y - p[68].y);
  for (auto ring : {std::vector<int>{66, 67, 68, 69, 70}, std::vector<int>{75, 76, 77, 78, 79}}) {
    std::vector<cv::Point> band;
    for (int i : ring) band.emplace_back(cvRound(p[i].x), cvRound(p[i].y) + 1);
    for (auto it = ring.rbegin(); it != ring.rend(); ++it)
      band.emplace_back(cvRound(p[*it].x), cvRound(p[*it].y - 2 * lift));
    cv::fillPoly(labels, std::vector<std::vector<cv::Point>>{band}, cv::Scalar(12));
  }
  if (pupilRadius > 0) {
    for (int c : {74, 83}) {
      cv::circle(labels, cv::Point(cvRound(p[c].x), cvRound(p[c].y)), pupilRadius, cv::Scalar(8),
                 cv::FILLED);
    }
  }
  return labels;
}

}  // namespace pelmar::test
