// Eye reshaping: size, length and the inner and outer eye corners.
#include <cmath>

#include "FaceBeautyFrame.h"
#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"

using fbwarp::PointList;
using fbwarp::Stage;
using fbwarp::Task;

namespace {

// One eye's left side curve, right side curve and middle line, between the top point above the
// upper lid middle and the bottom point below the lower lid middle.
struct EyeCurves {
  // All three share the top and bottom points, so the bands left-middle and middle-right taper to
  // nothing there.
  PointList left, right, middle;
};

// Builds the curves from top to bottom. `dv` widens the area above and below the lids, `dh` pushes
// the side curves past the eye corners. The corners give only their x; the row is always midway
// between the lid points, so a corner that sits higher or lower does not skew the curve.
EyeCurves eyeLengthCurves(const LandmarkList& p, int upperMid, int lowerMid, int leftCorner,
                          int rightCorner, float dv, float dh) {
  const cv::Point2d up = p[upperMid], low = p[lowerMid];
  const cv::Point2d top(up.x, up.y - dv), bottom(low.x, low.y + dv);
  const double ym = (up.y + low.y) / 2;
  EyeCurves c;
  // The extra points lie 5 pixels towards the eye's inside, so this curve leaves the top outwards
  // and returns inwards at the bottom. The right curve uses -5 for the mirrored shape.
  c.left = fbwarp::splineY({top, {p[leftCorner].x - dh, ym}, bottom},
                           {{up.x + 5, up.y - dv - 1}, {low.x + 5, low.y + dv + 1}});
  c.right = fbwarp::splineY({top, {p[rightCorner].x + dh, ym}, bottom},
                            {{up.x - 5, up.y - dv - 1}, {low.x - 5, low.y + dv + 1}});
  c.middle = fbwarp::splineY({top, {(up.x + low.x) / 2, (top.y + bottom.y) / 2}, bottom},
                             {{up.x, up.y - dv - 1}, {low.x, low.y + dv + 1}});
  return c;
}

// Shift sideways at landmark `corner` by 0.2 of the radius 1.5 * |corner neighbour|, towards
// `sign` (+1 right, -1 left) for a positive x; sideways along the face's levelled frame.
Task cornerShift(const Stage& st, const LandmarkList& p, const fbframe::FaceFrame& frame,
                 int corner, int neighbour, int sign, float x) {
  const float r = static_cast<float>(1.5 * pointDistance(p[corner], p[neighbour]));
  float d = static_cast<float>(sign * 0.2 * r);
  float s = static_cast<float>(0.4 * x);
  // Direction and strength flip together, so the strength handed on is never negative for either
  // sign of x. With a neighbour 20 pixels away, r = 30 and, for sign +1, x = 50 gives d = 6 and s
  // = 20; x = -50 gives d = -6 and the same s.
  if (x < 0) {
    d = -d;
    s = -s;
  }
  const cv::Point2d c = p[corner];
  return fbwarp::translate(st, c, c + frame.directionToPicture({d, 0}), r, s);
}

}  // namespace

namespace fbwarp {

// Centres come from the picture's own landmarks, because the warp works in picture coordinates;
// only the widths use the levelled copy. Indices up to 81 are read unchecked, so the caller must
// have made sure of a face.
std::pair<EyeCircle, EyeCircle> eyeCircles(const LandmarkList& p) {
  // The radii are widths across the face: measured in its levelled frame, so a tilted face's
  // two eyes grow alike.
  const LandmarkList q = fbframe::FaceFrame(p).levelled(p);
  EyeCircle first, second;
  first.centre = (p[68] + p[72]) / 2;
  first.radius = static_cast<float>(std::fabs(q[55].x - q[33].x) / 2);
  second.centre = (p[77] + p[81]) / 2;
  second.radius = static_cast<float>(std::fabs(q[46].x - q[65].x) / 2);
  return {first, second};
}

}  // namespace fbwarp

// Shared by applyBigEyes and applyEyeSize, which differ only in the name they give hasFace. It
// makes no face check itself, so call it only after one.
bool FaceBeautyProcess::scaleEyes(cv::Mat& out, LandmarkList& outPts, float x) {
  const LandmarkList& p = landmarks;
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kScaleFailText, [&](const Stage& st) {
        // One eighth of the slider value: x = 80 gives a strength of 10.
        const float s = x * 0.125f;
        const auto [first, second] = fbwarp::eyeCircles(p);
        return std::vector<Task>{fbwarp::circleScale(st, first.centre, first.radius, s),
                                 fbwarp::circleScale(st, second.centre, second.radius, s)};
      });
}

bool FaceBeautyProcess::applyBigEyes(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyBigEyes")) return false;
  return scaleEyes(out, outPts, x);
}

bool FaceBeautyProcess::applyEyeSize(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyEyeSize")) return false;
  return scaleEyes(out, outPts, x);
}

bool FaceBeautyProcess::applyEyeLength(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyEyeLength")) return false;
  const LandmarkList& p = landmarks;
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kScaleFailText, [&](const Stage& st) {
        // Six tenths of the mean gap between brow and upper lid: gaps of 30 and 30 pixels give 60
        // / 10 * 3 = 18. Averaging over the two eyes gives them the same margin.
        const float dv = 3 * static_cast<float>((p[68].y + p[77].y - p[40].y - p[48].y) / 10);
        // Likewise six tenths of the mean eye width: two eyes 50 pixels wide put the side curves
        // 30 pixels outside the corners.
        const float dh = 3 * static_cast<float>((p[70].x + p[79].x - p[66].x - p[75].x) / 10);
        const float s = static_cast<float>(x / 5.0);
        EyeCurves e1 = eyeLengthCurves(p, 68, 72, 66, 70, dv, dh);
        EyeCurves e2 = eyeLengthCurves(p, 77, 81, 75, 79, dv, dh);
        // Curves are passed left one first. The halves lie on opposite sides of the middle line,
        // so their strengths have opposite signs and the eye changes evenly to both sides.
        return std::vector<Task>{fbwarp::rowScale(st, e1.left, e1.middle, -s),
                                 fbwarp::rowScale(st, e1.middle, e1.right, s),
                                 fbwarp::rowScale(st, e2.left, e2.middle, -s),
                                 fbwarp::rowScale(st, e2.middle, e2.right, s)};
      });
}

bool FaceBeautyProcess::applyInnerEyeCorner(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyInnerEyeCorner")) return false;
  const LandmarkList& p = landmarks;
  // Built only after the face check, since it is computed from the landmarks; both corner shifts
  // share it.
  const fbframe::FaceFrame frame(p);
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kShiftFailText, [&](const Stage& st) {
        // For a positive x the two inner corners move towards each other, 70 to the right and 75
        // to the left.
        return std::vector<Task>{cornerShift(st, p, frame, 70, 71, +1, x),
                                 cornerShift(st, p, frame, 75, 82, -1, x)};
      });
}

bool FaceBeautyProcess::applyOuterEyeCorner(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyOuterEyeCorner")) return false;
  const LandmarkList& p = landmarks;
  const fbframe::FaceFrame frame(p);
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kShiftFailText, [&](const Stage& st) {
        // The signs are the reverse of the inner corners': a positive x moves 66 to the left and
        // 79 to the right, away from the nose.
        return std::vector<Task>{cornerShift(st, p, frame, 66, 73, -1, x),
                                 cornerShift(st, p, frame, 79, 80, +1, x)};
      });
}
