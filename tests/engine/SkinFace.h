#pragma once
// A skin-coloured picture of the synthetic frontal face with faint noise and small dark spots,
// for the spot removal.
#include <opencv2/imgproc.hpp>

#include <utility>
#include <vector>

#include "SyntheticFace.h"

namespace pelmar::test {

// Spot centres on the cheeks and the forehead, on the 400 x 460 design grid.
inline std::vector<cv::Point2d> skinSpotsDesign() {
  return {{150, 235}, {165, 250}, {250, 240}, {240, 262}, {260, 280},
          {235, 290}, {170, 130}, {200, 120}, {230, 130}, {200, 150}};
}

// Face outline filled with skin on a darker background, noise of 0 .. 3 per channel, and a disc
// of `spotRadius` pixels at each of `spots` (picture coordinates).
inline cv::Mat skinFacePicture(double scale, const std::vector<cv::Point>& spots, int spotRadius) {
  const cv::Size size = syntheticFaceSize(scale);
  const LandmarkList p = syntheticFrontalFace(scale);
  cv::Mat picture(size, CV_8UC3, cv::Scalar(60, 80, 90));
  std::vector<cv::Point> outline;
  for (int i = 0; i <= 32; ++i) outline.emplace_back(int(p[i].x), int(p[i].y));
  for (int i = 106; i <= 133; ++i) outline.emplace_back(int(p[i].x), int(p[i].y));
  cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(150, 175, 210));
  cv::RNG rng(3);
  cv::Mat noise(size, CV_8UC3);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 4);
  picture += noise;
  for (const cv::Point& c : spots) cv::circle(picture, c, spotRadius, cv::Scalar(90, 105, 130), -1);
  return picture;
}

}  // namespace pelmar::test
