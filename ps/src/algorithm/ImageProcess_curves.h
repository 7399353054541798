#pragma once
// Control curves: dense point lists through a few control points, one point per whole value
// of the running coordinate, both coordinates whole numbers. Point k of one curve and point k
// of another bound one row or column segment for the scaling warps.
#include <opencv2/core.hpp>

#include <vector>

// Clamped cubic spline y(x) sampled at every whole x from trunc(x0). `extraPoints` (exactly
// two) fix the end slopes: the first lies before the first control point, the second after
// the last. False (output untouched) with fewer than 3 distinct x or a vertical end slope.
bool splineCurveX(std::vector<cv::Point2d> controlPoints, std::vector<cv::Point2d> extraPoints,
                  std::vector<cv::Point2d>& curve);

// Clamped cubic spline x(y) sampled at every whole y from trunc(y0); as splineCurveX.
bool splineCurveY(std::vector<cv::Point2d> controlPoints, std::vector<cv::Point2d> extraPoints,
                  std::vector<cv::Point2d>& curve);

// Piecewise-linear x(y) sampled at every whole y; false with fewer than 2 distinct y.
bool linearCurveY(std::vector<cv::Point2d> controlPoints, std::vector<cv::Point2d>& curve);

// Stable ascending sorts.
bool sortPointsByX(std::vector<cv::Point2d>& points);
bool sortPointsByY(std::vector<cv::Point2d>& points);

// Of the points with equal x (or y) only the last one stays; order is kept.
bool dropRepeatedX(std::vector<cv::Point2d>& points);
bool dropRepeatedY(std::vector<cv::Point2d>& points);

// Euclidean distance in double precision, rounded to float.
float pointDistance(cv::Point2d a, cv::Point2d b);
