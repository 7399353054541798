#pragma once
// A synthetic side view: the frontal synthetic face turned so that one half of it vanishes
// behind the nose line, a silhouette whose front edge runs over forehead, nose, lips, chin and
// neck, and the landmarks of the midline placed on that edge. Direction 2 faces larger x;
// direction 0 is its mirror image with the image-left and image-right points swapped.
#include <opencv2/core.hpp>

#include <utility>
#include <vector>

#include "FaceRecords.h"
#include "SyntheticFace.h"

namespace pelmar::test {

struct SyntheticProfile {
  cv::Mat picture;
  cv::Mat silhouette;      // 255 on the head, 0 elsewhere
  LandmarkList points;     // 134
  std::vector<int> front;  // front edge column of each row
};

// Front edge (facing larger x) on the 400 x 460 design grid: (row, column) control points,
// joined by straight pieces.
using FrontEdge = std::vector<std::pair<double, double>>;

namespace detail {

inline const FrontEdge& defaultFrontEdge() {
  static const FrontEdge k = {{0, 236},   {80, 248},  {175, 262}, {200, 266},
                              {272, 304}, {286, 280}, {308, 286}, {322, 280},
                              {337, 286}, {380, 272}, {405, 236}, {460, 228}};
  return k;
}

inline double frontEdge(const FrontEdge& k, double y) {
  if (y <= k.front().first) return k.front().second;
  for (size_t i = 1; i < k.size(); ++i) {
    if (y <= k[i].first) {
      // Multiplied before dividing, so that whole slopes give whole columns exactly.
      return k[i - 1].second +
             (y - k[i - 1].first) * (k[i].second - k[i - 1].second) / (k[i].first - k[i - 1].first);
    }
  }
  return k.back().second;
}

// Frontal x to turned x: the image-left half spreads, the image-right half nearly vanishes.
inline double turn(double x) {
  return x <= 200 ? 100 + (x - 110) * 170 / 90 : 270 + (x - 200) * 5 / 90;
}

}  // namespace detail

// A nose drawn in pieces of whole slopes (0 or 1 column per row), so that the engine's smoothing
// of the contour leaves every row it reads on a straight piece as it is: a straight forehead and
// bridge at column 280 down to row 238, the bridge rising one column per row to the tip, flat
// at column 298 from row 256 to 262, the columella falling back to (274, 286) under the tip,
// the upper lip rising to (288, 300) and flat to row 306, then lips, chin and neck.
inline const FrontEdge& noseFrontEdge() {
  static const FrontEdge k = {{0, 280},   {238, 280}, {256, 298}, {262, 298},
                              {286, 274}, {300, 288}, {306, 288}, {318, 280},
                              {337, 286}, {380, 272}, {405, 236}, {460, 228}};
  return k;
}

inline SyntheticProfile syntheticProfile(int direction, double scale = 1.0,
                                         const FrontEdge& edge = detail::defaultFrontEdge()) {
  const cv::Size size = syntheticFaceSize(scale);
  const LandmarkList frontal = syntheticFrontalFace(1.0);
  const bool mirrored = direction == 0;
  SyntheticProfile s;
  s.points.resize(frontal.size());
  for (size_t i = 0; i < frontal.size(); ++i) {
    const double u = mirrored ? 400 - frontal[i].x : frontal[i].x;
    s.points[i] = {detail::turn(u), frontal[i].y};
  }
  // Midline points on the front edge, 2 design pixels inside.
  for (int i : {16, 51, 52, 53, 54, 60, 87, 93}) {
    s.points[i].x = detail::frontEdge(edge, frontal[i].y) - 2;
  }
  const double W = 400;
  for (cv::Point2d& p : s.points) {
    if (mirrored) p.x = W - 1 - p.x;
    p *= scale;
  }
  s.silhouette = cv::Mat::zeros(size, CV_8UC1);
  s.front.resize(size.height);
  for (int r = 0; r < size.height; ++r) {
    const double front = detail::frontEdge(edge, r / scale) * scale;
    int col = static_cast<int>(front);
    if (mirrored) col = size.width - 1 - col;
    s.front[r] = col;
    const int back = static_cast<int>(20 * scale);
    uchar* row = s.silhouette.ptr<uchar>(r);
    for (int c = 0; c < size.width; ++c) {
      const int d = mirrored ? size.width - 1 - c : c;  // distance from the back side
      if (d >= back && (mirrored ? c >= col : c <= col)) row[c] = 255;
    }
  }
  s.picture = texturedPicture(size);
  return s;
}

}  // namespace pelmar::test
