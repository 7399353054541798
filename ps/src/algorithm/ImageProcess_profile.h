#pragma once
// Side-view contour table of a profile picture and the small geometry the side-face nose
// operations use with it. Tables are plain values; nothing here logs or keeps state.
#include <opencv2/core.hpp>

#include <vector>

#include "FaceRecords.h"

// Fills `table` with the front edge of the silhouette (bytes above 200), one row per image row:
// the scan direction comes from P4, P28 and P54, the search windows from the nose line. False
// (table untouched, ERROR line) for a silhouette that is not 8-bit single channel or fewer than
// 134 landmarks.
bool extractProfileContour(cv::Mat silhouette, LandmarkList landmarks, ContourTable& table);

// Median of 5, replaced by the mean of 5 where the two differ by 2 or more, then a mean of 3.
std::vector<float> smoothSeries(std::vector<float> values);

// Copy of the table in which every whole step between the contour x of neighbouring rows is
// appended to the upper row, so that the contour is connected from row to row.
ContourTable fillContourGaps(ContourTable table);

// Row lookups: the row for y is trunc(y - ys[0] of the first row).
// (xs[0] of the row for y, y), or (0, y) outside the table.
cv::Point2d contourPointAtRow(const ContourTable& table, float y);
// One point per whole row from trunc(y0) while row <= y1, rows inside the table only.
bool contourPointsBetweenRows(const ContourTable& table, float y0, float y1,
                              std::vector<cv::Point2d>& out);
// The same without the table's first and last rows.
bool contourPointsBetweenRowsClipped(const ContourTable& table, float y0, float y1,
                                     std::vector<cv::Point2d>& out);
// Smallest / largest x from row a to row b as (x, row); the plain forms keep the earlier row on
// a tie, the Last forms the later one. (0, a) when no row qualifies.
cv::Point2d contourMinX(const ContourTable& table, float y0, float y1);
cv::Point2d contourMinXLast(const ContourTable& table, float y0, float y1);
cv::Point2d contourMaxX(const ContourTable& table, float y0, float y1);
cv::Point2d contourMaxXLast(const ContourTable& table, float y0, float y1);

// The nearest positions below and above `position` where the sign of v[position] flips
// (defaults: 0 and n - 1).
bool signChangeBounds(std::vector<float> values, int position, int& lower, int& upper);
// Index of the largest absolute value (the first on a tie); 0 for an empty list.
int indexOfMaxAbs(std::vector<float> values);
// Circle through three points in single precision; collinear points give false, radius -1
// and centre (0, 0).
bool circleFromPoints(cv::Point2d p1, cv::Point2d p2, cv::Point2d p3, cv::Point2d& centre,
                      float& radius);
// Signed distances of the points to the line a-b (cross product over |b - a|); all 0 when a
// and b coincide.
bool pointLineDistances(std::vector<cv::Point2d> points, std::vector<float>& out, cv::Point2d a,
                        cv::Point2d b);
// The point whose line to `reference` is flattest (the first on a tie); the reference itself
// for an empty list.
cv::Point2d minSlopePoint(cv::Point2d reference, std::vector<cv::Point2d> points);
