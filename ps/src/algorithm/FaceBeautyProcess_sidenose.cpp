// Side face: the nose found on the profile contour and reshaped (hooked nose, height, wings,
// hump, straight nose and columella).
#include <cmath>

#include "FaceBeautyProcess.h"
#include "FaceBeautySide.h"
#include "ImageProcess.h"

using fbside::distance;
using fbside::sgn;
using fbside::shift;
using fbwarp::PointList;

namespace {

// getFaceDirection can also leave 1 or -1, for which the callers either take a fallback point or
// refuse.
bool profileFace(int direction) { return direction == 0 || direction == 2; }

// The contour point that sticks out furthest toward the face's front between rows P53 and P87;
// for other directions the contour at row P54 when `otherAtTip`, else as for direction 0.
cv::Point2d profileTip(const ContourTable& profile, const LandmarkList& p, int direction,
                       bool otherAtTip) {
  const float a = static_cast<float>(p[53].y), b = static_cast<float>(p[87].y);
  if (direction == 2) return contourMaxX(profile, a, b);
  if (direction == 0 || !otherAtTip) return contourMinX(profile, a, b);
  return contourPointAtRow(profile, static_cast<float>(p[54].y));
}

// The contour one nose length above the tip, not above the nose-root row.
cv::Point2d bridgePoint(const ContourTable& profile, const LandmarkList& p, cv::Point2d T) {
  // With the tip at row 300, P54 at 290 and P51 at 200 this gives row 210. A tip at row 280 would
  // give 190, which the max raises to 200, so the search never starts above the row of P51.
  const float y = static_cast<float>(T.y) - static_cast<float>(p[54].y - p[51].y);
  return contourPointAtRow(profile, std::max(static_cast<float>(p[51].y), y));
}

// A point L / 4 below the middle of the chord A-B and g L / 4 toward the back of the face.
cv::Point2d innerArcPoint(cv::Point2d A, cv::Point2d B, int direction) {
  // Third point for circleFromPoints. For direction 2 with A = (100, 100) and B = (140, 180), L is
  // about 89.4 and g is 2, so the result is about (75.3, 162.4). On a chord that runs down toward
  // the face's front this offset is square to the chord.
  const cv::Point2d mid = (A + B) / 2.0;
  if (!profileFace(direction)) return mid;
  const float L = distance(A, B);
  // Divides by the x difference, so callers on a side face must pass points with different x; the
  // hump and straight-nose operations ensure this before calling.
  const float g = std::fabs(static_cast<float>(A.y - B.y) / static_cast<float>(A.x - B.x));
  const double back = static_cast<double>(g * L / 4);
  return {direction == 2 ? mid.x - back : mid.x + back, mid.y + static_cast<double>(L / 4)};
}

// Index map of every landmark and its copy to warp into.
struct Maps {
  // index stays as built and serves as the source, while warped receives the moved indices. A
  // const Maps still allows that, since copies of a cv::Mat header share the pixels.
  cv::Mat index;
  cv::Mat warped;
  Maps(cv::Size size, const LandmarkList& pts)
      : index(buildLandmarkIndexMap(size, pts)), warped(index.clone()) {}
  void readBack(LandmarkList& pts) const {
    // The limit is the whole list, so the tip and chin appended by buildProfile are read back
    // along with the detected points.
    readBackLandmarks(warped, pts, static_cast<int>(pts.size()));
  }
};

PointList splineY(cv::Point2d U, cv::Point2d mid, cv::Point2d D) {
  // The extra points sit one row outside the ends, straight above U and straight below D: U =
  // (100, 50) and D = (110, 120) give (100, 49) and (110, 121).
  return fbwarp::splineY({U, mid, D}, {{U.x, U.y - 1}, {D.x, D.y + 1}});
}

// Row scaling of the nose between two curves through U, (x, tip row) and D: for a face toward
// larger x from `first` to `second` with strength s, otherwise the other way round with -s.
// The landmarks are read back from the warped map.
void scaleNoseRows(const cv::Mat& image, const LandmarkList& landmarks, cv::Mat& out,
                   LandmarkList& pts, bool towardLargerX, const PointList& first,
                   const PointList& second, float s) {
  const Maps maps(image.size(), landmarks);
  if (towardLargerX) {
    fbwarp::workers().row(image, out, maps.index, maps.warped, first, second, s);
  } else {
    // Toward smaller x the first curve lies on the right, so the two are swapped to keep starts
    // left of ends, and the strength is negated to mirror the effect.
    fbwarp::workers().row(image, out, maps.index, maps.warped, second, first, -s);
  }
  maps.readBack(pts);
}

}  // namespace

// Works in two stages: a lens around M is column-scaled into a second picture, then that result is
// shifted from below or above the tip. The landmarks pass through both stages in the same order as
// the pixels.
bool FaceBeautyProcess::applySideHookedNose(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideHookedNose")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  const LandmarkList& p = landmarks;
  const int dir = faceDirection;
  const Maps maps(image.size(), landmarks);
  const cv::Point2d T = profileTip(profile, p, dir, true);
  const cv::Point2d M = dir == 2 ? (T + p[58]) / 2.0 : dir == 0 ? (T + p[62]) / 2.0 : p[60];
  // q keeps its sign, and M.x + w is T.x again, so the lens reaches from the tip to the same
  // distance behind M. For direction 2 with T.x = 400 and M.x = 380, q is 5, w is 20 and h is 15.
  const float q = static_cast<float>(T.x - M.x) / 4;
  const float w = 4 * q;
  const float h = 3 * std::fabs(q);
  // For direction 0 w is negative and the controls run from right to left; xl and xr are the
  // sorted ends, needed to place the extra points outside the lens.
  const double xl = std::min(M.x - w, M.x + w), xr = std::max(M.x - w, M.x + w);
  const bool side = profileFace(dir);
  const PointList upper = fbwarp::splineX(
      {{M.x - w, M.y}, {M.x, M.y - h}, {M.x + w, M.y}},
      side ? PointList{{xl - 1, M.y + 1}, {xr + 1, M.y + 1}} : PointList{{0, 0}, {0, 0}});
  const PointList lower = fbwarp::splineX(
      {{M.x - w, M.y}, {M.x, M.y + h}, {M.x + w, M.y}},
      side ? PointList{{xl - 1, M.y - 1}, {xr + 1, M.y - 1}} : PointList{{0, 0}, {0, 0}});
  // The column worker reads out and writes scaled, so they must be separate buffers. Starting from
  // a clone keeps the base pixels wherever the worker writes nothing.
  cv::Mat scaled = image.clone();
  fbwarp::workers().col(out, scaled, maps.index, maps.warped, upper, lower, -x / 2);
  maps.readBack(outPts);
  const float G = 6 * std::fabs(q);
  // G is also the radius of the shift, and the move is about 0.89 G long, so its end stays inside
  // the circle. With q = 5, G is 30 and the offset for direction 2 is (12, 24).
  cv::Point2d offset = dir == 2   ? cv::Point2d(0.4 * G, 0.8 * G)
                       : dir == 0 ? cv::Point2d(-0.4 * G, 0.8 * G)
                                  : cv::Point2d(0, 0);
  if (x < 0) offset = -offset;
  const cv::Point2d start(T.x, M.y);
  // Only the header is assigned, and it must happen before shift so that the second stage starts
  // from the scaled picture.
  out = scaled;
  shift(out, outPts, start, start + offset, G, std::fabs(x));
  return true;
}

bool FaceBeautyProcess::applySideNoseHeight(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideNoseHeight")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  const LandmarkList& p = landmarks;
  const cv::Point2d U = contourPointAtRow(profile, static_cast<float>(p[51].y));
  const cv::Point2d D = contourPointAtRow(profile, static_cast<float>((p[60].y + p[87].y) / 2));
  const cv::Point2d T = profileTip(profile, p, faceDirection, false);
  const double wi = faceDirection == 2 ? p[57].x : p[63].x;
  const PointList A = splineY(U, {wi, T.y}, D);
  // B mirrors the wing column across the tip: wi = 300 and T.x = 340 put it at 380. The tip is
  // thus midway between the curves, and the region includes background in front of the nose.
  const PointList B = splineY(U, {2 * T.x - wi, T.y}, D);
  scaleNoseRows(image, landmarks, out, outPts, faceDirection == 2, A, B, x / 5);
  return true;
}

bool FaceBeautyProcess::applySideNoseWings(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideNoseWings")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  const LandmarkList& p = landmarks;
  const cv::Point2d U = contourPointAtRow(profile, static_cast<float>(p[53].y));
  const cv::Point2d D = contourPointAtRow(profile, static_cast<float>((p[60].y + p[87].y) / 2));
  const cv::Point2d T = profileTip(profile, p, faceDirection, false);
  const double wi = faceDirection == 2 ? p[57].x : p[63].x;
  // Lies behind the wing by half the wing-to-tip distance, on either side: wi = 300 with T.x = 340
  // gives 280, and with T.x = 260 gives 320. The region therefore reaches into the cheek but ends
  // at the tip in front.
  const double W = wi - (T.x - wi) / 2;
  const PointList inner = splineY(U, {W, T.y}, D);
  const PointList outer = splineY(U, T, D);
  scaleNoseRows(image, landmarks, out, outPts, faceDirection == 2, inner, outer, -x / 5);
  return true;
}

bool FaceBeautyProcess::applySideNoseHump(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideNoseHump")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  if (!profileFace(faceDirection)) return false;
  const LandmarkList& p = landmarks;
  const cv::Point2d T = profileTip(profile, p, faceDirection, true);
  const cv::Point2d R = bridgePoint(profile, p, T);
  // Four fifths of the way from R to the tip, so the chord stops short of it: R = (300, 200) and T
  // = (350, 300) give (340, 280).
  cv::Point2d Q((4 * T.x + R.x) / 5, (4 * T.y + R.y) / 5);
  // Equal x would make innerArcPoint divide by zero; the nudge in y keeps the chord from being
  // level.
  if (Q.x == R.x) Q.x += 1;
  if (Q.y == R.y) Q.y += 1;
  const cv::Point2d P = innerArcPoint(R, Q, faceDirection);
  cv::Point2d c;
  float r = 0;
  circleFromPoints(R, Q, P, c, r);
  const double dx = faceDirection == 2 ? r / 4 : -r / 4;
  shift(out, outPts, c, c + cv::Point2d(dx, -r / 4), r, std::fabs(0.3f * x));
  return true;
}

// Draws a line from the bridge point R to a point S near the tip, finds where the contour strays
// furthest from it, and shifts a circle built on that stretch or on the whole line. Returns false
// when no usable chord remains.
bool FaceBeautyProcess::applySideStraightNose(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideStraightNose")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  if (!profileFace(faceDirection)) return false;
  const LandmarkList& p = landmarks;
  const cv::Point2d T = profileTip(profile, p, faceDirection, true);
  cv::Point2d R = bridgePoint(profile, p, T);
  PointList candidates;
  // Candidates for S come from a short band ending at the tip row. With P53 at row 260, P54 at 290
  // and the tip at 300, the band is rows 285 to 300.
  contourPointsBetweenRowsClipped(profile,
                                  static_cast<float>(T.y - std::fabs(p[54].y - p[53].y) / 2),
                                  static_cast<float>(T.y), candidates);
  cv::Point2d S = minSlopePoint(R, candidates);
  PointList bridge;
  contourPointsBetweenRows(profile, static_cast<float>(R.y), static_cast<float>(S.y), bridge);
  if (bridge.empty()) return false;
  std::vector<float> distances;
  pointLineDistances(bridge, distances, R, S);
  int lower = 0, upper = 0;
  // distances runs parallel to bridge, so lower and upper can index bridge directly; the earlier
  // empty check guarantees that there is an element to index.
  signChangeBounds(distances, indexOfMaxAbs(distances), lower, upper);
  // Checked before the division below.
  if (S.y == R.y) return false;
  // The stretch replaces the whole line only when it covers more than half its height. Between
  // rows 200 and 280, a stretch from 210 to 260 gives 0.625 and is taken; one of 30 rows gives
  // 0.375 and is not.
  if (static_cast<float>(bridge[upper].y - bridge[lower].y) / static_cast<float>(S.y - R.y) >
      0.5f) {
    R = bridge[lower];
    S = bridge[upper];
  }
  // Tested after R and S may have been replaced, because innerArcPoint divides by the x difference
  // of the final pair.
  if (R.x == S.x) return false;
  const cv::Point2d P = innerArcPoint(R, S, faceDirection);
  cv::Point2d c;
  float r = 0;
  circleFromPoints(R, S, P, c, r);
  const double dx = faceDirection == 2 ? r / 4 : -r / 4;
  shift(out, outPts, c, c + sgn(x) * cv::Point2d(dx, -r / 4), r, std::fabs(0.3f * x));
  return true;
}

bool FaceBeautyProcess::applySideColumella(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySideColumella")) return false;
  if (fbside::baseCopies(image, landmarks, out, outPts, x)) return true;
  const cv::Point2d T = profileTip(profile, landmarks, faceDirection, true);
  // The radius follows the nose height: a tip 100 rows from P52 gives r = 23 and a sideways move
  // of 13.8. Here x is passed with its sign, while the end point is the same for both signs.
  const float r = 0.23f * static_cast<float>(std::fabs(T.y - landmarks[52].y));
  const double dx = faceDirection == 0 ? -0.6 * r : 0.6 * r;
  shift(out, outPts, T, {T.x + dx, T.y}, r, x);
  return true;
}
