#pragma once
// A synthetic upright frontal face: 134 landmarks with every role of the landmark numbering,
// laid out on a 400 x 460 design grid and scaled, and a textured picture to warp.
#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

#include "FaceRecords.h"

namespace pelmar::test {

inline cv::Size syntheticFaceSize(double scale) {
  return {static_cast<int>(std::lround(400 * scale)), static_cast<int>(std::lround(460 * scale))};
}

inline LandmarkList syntheticFrontalFace(double scale = 1.0) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<cv::Point2d> p(134);
  // Outline: half an ellipse from the left temple down to the chin and up to the right temple.
  for (int i = 0; i <= 32; ++i) {
    const double t = i / 32.0;
    p[i] = {200 - 90 * std::cos(kPi * t), 200 + 180 * std::sin(kPi * t)};
  }
  const std::vector<cv::Point2d> fixed = {
      // left brow P33..P41: upper edge tail to head, then lower edge head to tail
      {130, 178},
      {143, 172},
      {157, 169},
      {171, 169},
      {185, 172},
      {183, 186},
      {170, 184},
      {157, 184},
      {143, 186},
      // right brow P42..P50: upper edge head to tail, then lower edge tail to head
      {215, 172},
      {229, 169},
      {243, 169},
      {257, 172},
      {270, 178},
      {257, 186},
      {243, 184},
      {230, 184},
      {217, 186},
      // nose P51..P65
      {200, 200},
      {200, 225},
      {200, 250},
      {200, 272},
      {190, 212},
      {186, 240},
      {180, 268},
      {187, 280},
      {193, 284},
      {200, 286},
      {207, 284},
      {213, 280},
      {220, 268},
      {214, 240},
      {210, 212},
      // left eye P66..P73, P74
      {140, 210},
      {150, 203},
      {160, 200},
      {170, 203},
      {180, 210},
      {170, 216},
      {160, 218},
      {150, 216},
      {160, 210},
      // right eye P75..P82, P83
      {220, 210},
      {230, 203},
      {240, 200},
      {250, 203},
      {260, 210},
      {250, 216},
      {240, 218},
      {230, 216},
      {240, 210},
      // outer lip P84..P95
      {170, 320},
      {178, 312},
      {188, 308},
      {200, 310},
      {212, 308},
      {222, 312},
      {230, 320},
      {222, 330},
      {212, 335},
      {200, 337},
      {188, 335},
      {178, 330},
      // inner lip P96..P103
      {176, 320},
      {188, 317},
      {200, 318},
      {212, 317},
      {224, 320},
      {212, 323},
      {200, 324},
      {188, 323},
      // P104, P105
      {160, 212},
      {240, 212}};
  for (size_t k = 0; k < fixed.size(); ++k) p[33 + k] = fixed[k];
  // Forehead P106..P133 from the right temple over the top to the left temple.
  for (int i = 106; i <= 133; ++i) {
    const double t = (i - 105) / 29.0;
    p[i] = {200 + 90 * std::cos(kPi * t), 200 - 120 * std::sin(kPi * t)};
  }
  for (cv::Point2d& q : p) q *= scale;
  return p;
}

// Smooth colour texture (so that warps change pixels everywhere) with a little noise.
inline cv::Mat texturedPicture(cv::Size size, unsigned seed = 7) {
  cv::Mat img(size, CV_8UC3);
  cv::RNG rng(seed);
  for (int y = 0; y < size.height; ++y) {
    auto* row = img.ptr<cv::Vec3b>(y);
    for (int x = 0; x < size.width; ++x) {
      row[x] = cv::Vec3b(static_cast<uchar>(128 + 100 * std::sin(x * 0.11 + y * 0.03)),
                         static_cast<uchar>(128 + 100 * std::sin(y * 0.13 - x * 0.05)),
                         static_cast<uchar>((x * 3 + y * 5 + rng.uniform(0, 16)) & 255));
    }
  }
  return img;
}

}  // namespace pelmar::test
