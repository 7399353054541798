#pragma once
// Iris search: the iris circle of each eye in a mask where the iris is bright, found with a
// Hough circle transform on a crop around the eye ring and checked against the eye-centre point.
#include <opencv2/core.hpp>

#include "FaceRecords.h"

// One crop of the iris mask (8-bit): the circle covering the most iris pixels, centre and radius
// truncated. False (outputs untouched, INFO line) when no circle is found.
bool findIrisCircle(cv::Mat crop, cv::Point& centre, int& radius);

// Both eyes of a 134-point face; centres in picture coordinates, `radius` the larger of the two.
// An eye whose circle is missing or too far from its centre point falls back to that point and
// the radius trunc((P70.x - P66.x + P79.x - P75.x) / 8.4). Crops are clipped to the mask. False
// (outputs untouched, ERROR line) for an empty or non-8-bit mask or another landmark count.
bool getIrisParameter(cv::Mat mask, LandmarkList landmarks, cv::Point& leftCentre,
                      cv::Point& rightCentre, int& radius);

// The fallback radius above.
int irisFallbackRadius(const LandmarkList& landmarks);
