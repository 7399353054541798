#pragma once
// Shared pieces of the retouch layers, region masks, blends and brushes.
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "FaceBeautyFrame.h"
#include "FaceRecords.h"

namespace fbretouch {

// n made odd by adding 1 to an even n.
inline int odd(int n) { return n % 2 == 0 ? n + 1 : n; }

// Face kernel size: the blur size of the region masks, eye masks and brush strokes, from the
// length of the nose (root P51 to tip P54) in the face's levelled frame.
inline int faceKernel(const LandmarkList& p) {
  return odd(static_cast<int>(fbframe::levelledNoseLength(p) / 3));
}

// Size of a mask blur derived from the face: odd, and at least 3 so that a small face's region
// never keeps a hard edge.
inline int faceBlur(int n) { return std::max(3, odd(n)); }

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

// The face's features that spot removal must spare: both eye rings, both brows, the outer lip
// ring and the lower nose with the nostrils, each dilated by a quarter of the eye's height.
cv::Mat featureMask(cv::Size size, const LandmarkList& p);
// Whether any pixel of `box` (clipped to the mask) lies on a feature of `features`.
bool meetsFeature(const cv::Mat& features, const cv::Rect& box);
// The box of the disc that fills a spot.
cv::Rect spotBox(cv::Point centre, int radius);

// The base smoothed by the skin filter at `strength` (a new picture of the same size).
cv::Mat smoothed(const cv::Mat& picture, int strength);

// A prepared layer or mask of the given size and type; otherwise logs that the `what` of
// `operation` is not prepared for this picture.
bool usableLayer(const cv::Mat& layer, cv::Size size, int type, const char* operation,
                 const char* what);

}  // namespace fbretouch
