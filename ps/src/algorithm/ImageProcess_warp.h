#pragma once
// Local warp workers: backward resampling of one region of a picture, carrying a landmark
// index map along so that the engine can read the moved landmarks back.
//
// Pictures are CV_8UC3, index maps and label layers CV_8UC1, all of one size. Source and
// destination must be different buffers. The workers keep no state and write only the
// destination pixels of their own region, so several may run at once on one destination as
// long as their regions are disjoint.
#include <opencv2/core.hpp>

#include <vector>

#include "FaceRecords.h"

// Index map value of a pixel that holds no landmark.
constexpr uchar kNoLandmark = 255;

// All 255, then landmark i (ascending, i < 255) at row trunc(y), column trunc(x); a later index
// overwrites an earlier one on the same pixel; positions outside the picture are skipped.
cv::Mat buildLandmarkIndexMap(cv::Size size, const LandmarkList& points);

// Scans the map row by row from the top, each row from the left; a pixel with value v below
// `limit` (and below points.size()) sets points[v] = (column, row), so the last one wins.
// Points whose index is not found keep their coordinates.
void readBackLandmarks(const cv::Mat& map, LandmarkList& points, int limit);

// Bilinear B, G, R sample, truncated; requires 0 <= x < cols - 1 and 0 <= y < rows - 1.
cv::Vec3b bilinearSample(const cv::Mat& picture, float x, float y);

// The last of the four neighbours (x0,y0), (x0+1,y0), (x0,y0+1), (x0+1,y0+1) that is not 255,
// or 255; same bounds as bilinearSample.
uchar sampleLandmarkIndex(const cv::Mat& map, float x, float y);

// Scales the content inside the circle by 1 / (1 - strength / 100) at the centre.
bool localScalingWarpCircle(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                            cv::Point2d centre, float radius, float strength);

// Scales along the row segment starts[k] .. ends[k] of each pair (start and end stay put).
bool localScalingWarpRow(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                         const std::vector<cv::Point2d>& starts,
                         const std::vector<cv::Point2d>& ends, float strength);

// Scales along the column segment starts[k] .. ends[k] of each pair.
bool localScalingWarpCol(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                         const std::vector<cv::Point2d>& starts,
                         const std::vector<cv::Point2d>& ends, float strength);

// localScalingWarpCol that also copies the label of each source pixel (no interpolation).
bool localScalingWarpColLayer(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                              cv::Mat srcLayer, cv::Mat dstLayer,
                              const std::vector<cv::Point2d>& starts,
                              const std::vector<cv::Point2d>& ends, float strength);

// Pulls the content around the start point towards the end point, fading to the rim.
bool localTranslationWarp(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap, float startX,
                          float startY, float endX, float endY, float radius, float strength);

// localTranslationWarp on a copy of `src` that moves `points` with the pixels (its own index
// map, read back with the list size as limit). Runs on the calling thread.
cv::Mat localTranslationWarpLandmarks(cv::Mat src, LandmarkList& points, float startX, float startY,
                                      float endX, float endY, float radius, float strength);
