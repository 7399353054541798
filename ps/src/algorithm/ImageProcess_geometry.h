#pragma once
// Small geometry helpers over landmark points.
#include <opencv2/core.hpp>

#include <vector>

// Bounding rectangle of the points: origin and size truncated toward zero, size without +1.
// An empty list gives an empty rectangle.
cv::Rect pointsBoundingRect(std::vector<cv::Point2d> points);
