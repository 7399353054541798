// Side face: the profile contour table and the chin, chin-tilt, forehead and jawline warps.
#include <cmath>

#include "FaceBeautyProcess.h"
#include "FaceBeautySide.h"
#include "ImageProcess.h"
#include "Landmarks.h"

#include <glog/logging.h>

using fbside::distance;
using fbside::sgn;
using fbside::shift;

namespace {

// Both chin warps start at the last point (P135 on a side face) with one radius and strength.
void chinWarp(cv::Mat& out, LandmarkList& pts, const LandmarkList& p, cv::Point2d offset, float x) {
  // Copied before shift rewrites pts, so start and end are both measured from the unmoved point.
  // The sign of x must already be in offset, because only the magnitude goes in as strength: x =
  // -0.5 with P93 at distance 100 gives radius 80 and strength 0.35.
  const cv::Point2d C = pts.back();
  shift(out, pts, C, C + offset, 0.8f * distance(C, p[93]), std::fabs(0.7f * x));
}

}  // namespace

// Needs landmarks and faceDirection set beforehand. The contour is scanned, smoothed and
// gap-filled into profile for every direction, but only directions 0 and 2 append the nose tip and
// chin, growing landmarks by two on each successful call.
bool FaceBeautyProcess::buildProfile(cv::Mat silhouette) {
  if (landmarks.size() < static_cast<size_t>(lm::kCount) || silhouette.empty() ||
      silhouette.type() != CV_8UC1) {
    LOG(ERROR) << "buildProfile: needs " << lm::kCount
               << " landmarks and an 8-bit single-channel silhouette";
    return false;
  }
  ContourTable scanned;
  // A cv::Mat passed by value still shares its pixels, so the clone keeps the caller's silhouette
  // unchanged whatever the scan does to its input.
  extractProfileContour(silhouette.clone(), landmarks, scanned);
  std::vector<float> series;
  series.reserve(scanned.rows.size());
  // A row without a contour point enters as 0 instead of being skipped, so the index in the series
  // remains the row number that is later written to ys.
  for (const ContourRow& row : scanned.rows) series.push_back(row.xs.empty() ? 0.f : row.xs[0]);
  const std::vector<float> smoothed = smoothSeries(series);
  ContourTable table;
  table.direction = scanned.direction;
  table.rows.resize(smoothed.size());
  for (size_t i = 0; i < smoothed.size(); ++i) {
    table.rows[i].xs = {smoothed[i]};
    table.rows[i].ys = {static_cast<float>(i)};
  }
  profile = fillContourGaps(table);

  const LandmarkList& p = landmarks;
  const float noseRoot = static_cast<float>(p[52].y), noseBase = static_cast<float>(p[60].y);
  cv::Point2d tip;
  if (faceDirection == 2) {
    tip = contourMaxXLast(profile, noseRoot, noseBase);
  } else if (faceDirection == 0) {
    tip = contourMinXLast(profile, noseRoot, noseBase);
  } else {
    return true;
  }
  const cv::Point2d chin = contourPointAtRow(profile, static_cast<float>(p[lm::kChin].y));
  // The order matters: the chin has to be last because the chin warps start from back(), and
  // getELinePoints returns these two as the last pair.
  landmarks.push_back(tip);
  landmarks.push_back(chin);
  return true;
}

bool FaceBeautyProcess::applySideChinLength(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideChinLength")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  const LandmarkList& p = landmarks;
  const cv::Point2d C = outPts.back();
  cv::Point2d offset(0, 0);
  if (faceDirection == 2 || faceDirection == 0) {
    const cv::Point2d A = faceDirection == 2 ? p[8] : p[24];
    // Moves the chin along the line from A by a sixth of its length. With A = (100, 300), C =
    // (160, 360) and x > 0 the offset is (10, 10); a negative x turns it round.
    offset = sgn(x) * (C - A) / 6.0;
  }
  chinWarp(out, outPts, p, offset, x);
  return true;
}

bool FaceBeautyProcess::applySideChinTilt(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideChinTilt")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  const LandmarkList& p = landmarks;
  const cv::Point2d C = outPts.back();
  cv::Point2d offset(0, 0);
  if (faceDirection == 2 || faceDirection == 0) {
    const cv::Point2d M = (p[60] + (faceDirection == 2 ? p[9] : p[23])) / 2.0;
    const cv::Point2d d = C - M;
    // (d.y, -d.x) is d turned by a quarter, so the chin moves square to the line M-C by half its
    // length: d = (20, 80) and x > 0 give (40, -10).
    offset = sgn(x) * 0.5 * cv::Point2d(d.y, -d.x);
  }
  chinWarp(out, outPts, p, offset, x);
  return true;
}

bool FaceBeautyProcess::applySideForehead(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideForehead")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  if (faceDirection != 0 && faceDirection != 2) return false;
  const LandmarkList& p = landmarks;
  const cv::Point2d A = contourPointAtRow(profile, static_cast<float>(p[119].y));
  const cv::Point2d B = contourPointAtRow(profile, static_cast<float>((p[35].y + p[44].y) / 2));
  // The centre lies three fifths of the way up from B to A. For A = (200, 100) and B = (210, 200)
  // it is (205, 140), with r about 55.3 and a sideways move of about 13.8.
  const cv::Point2d centre((A.x + B.x) / 2, (2 * B.y + 3 * A.y) / 5);
  const float r = 1.1f * (distance(A, B) / 2);
  const double dx = (faceDirection == 2 ? 1 : -1) * sgn(x) * r / 4;
  shift(out, outPts, centre, centre + cv::Point2d(dx, 0), r, std::fabs(0.5f * x));
  return true;
}

bool FaceBeautyProcess::applySideJawline(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideJawline")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  if (faceDirection != 0 && faceDirection != 2) return true;
  const LandmarkList& p = landmarks;
  const double ax = faceDirection == 0 ? p[22].x : p[10].x;
  const float c = static_cast<float>(faceDirection == 0 ? std::fabs(p[22].x - p[16].x)
                                                        : std::fabs(p[16].x - p[10].x));
  // The move is diagonal and mirrored between the directions. For direction 2 with P10.x = 100,
  // P16 = (150, 400) and x > 0, c is 50 and e is -85, so the pull goes from (100, 400) to (15,
  // 315).
  const float e = -1.7f * c * sgn(x);
  const cv::Point2d start(ax, p[16].y);
  const cv::Point2d end =
      faceDirection == 2 ? cv::Point2d(ax + e, p[16].y + e) : cv::Point2d(ax - e, p[16].y + e);
  shift(out, outPts, start, end, c, std::fabs(x));
  return true;
}
