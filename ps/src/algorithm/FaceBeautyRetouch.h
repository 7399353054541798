#pragma once
// Shared pieces of the retouch layers, region masks, blends and brushes.
#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

#include "FaceRecords.h"

namespace fbretouch {

// n made odd by adding 1 to an even n.
inline int odd(int n) { return n % 2 == 0 ? n + 1 : n; }

// Face kernel size: the blur size of the region masks, eye masks and brush strokes, from the
// length of the nose (root P51 to tip P54).
inline int faceKernel(const LandmarkList& p) {
  return odd(static_cast<int>(std::fabs(p[54].y - p[51].y) / 3));
}

// Polygon vertex: each coordinate truncated toward zero.
inline cv::Point vertex(double x, double y) { return {static_cast<int>(x), static_cast<int>(y)}; }
inline cv::Point vertex(const cv::Point2d& p) { return vertex(p.x, p.y); }

using Polygon = std::vector<cv::Point>;

// Zero mask of `size` with the polygon filled with 255 (8-connected edges).
cv::Mat filledPolygon(cv::Size size, const Polygon& polygon);
// Zero mask with all polygons filled by one call (even-odd where they overlap).
cv::Mat filledPolygons(cv::Size size, const std::vector<Polygon>& polygons);
// Bitwise OR of the two polygons filled separately: their union.
cv::Mat polygonUnion(cv::Size size, const Polygon& a, const Polygon& b);
// In-place n x n normalized box blur, reflected border without the edge pixel repeated.
void boxBlur(cv::Mat& mask, int n);

// The base smoothed by the skin filter at `strength` (a new picture of the same size).
cv::Mat smoothed(const cv::Mat& picture, int strength);

// A prepared layer or mask of the given size and type; otherwise logs that the `what` of
// `operation` is not prepared for this picture.
bool usableLayer(const cv::Mat& layer, cv::Size size, int type, const char* operation,
                 const char* what);

}  // namespace fbretouch
