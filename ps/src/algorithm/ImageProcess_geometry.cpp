/*
 * Tracks the smallest and largest x and y in one pass, starting from the first point.
 */
#include "ImageProcess_geometry.h"

#include <algorithm>

cv::Rect pointsBoundingRect(std::vector<cv::Point2d> points) {
  if (points.empty()) return {};
  double minX = points[0].x, maxX = points[0].x;
  double minY = points[0].y, maxY = points[0].y;
  for (const cv::Point2d& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // The size comes from the untruncated extremes: x from 10.6 to 20.4 gives origin 10, width 9.
  return cv::Rect(static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX),
                  static_cast<int>(maxY - minY));
}
