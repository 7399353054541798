// Face contour reshaping: temples, jaw, face slimming and chin length.
#include <cmath>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"

using fbwarp::PointList;
using fbwarp::Stage;
using fbwarp::Task;

// Reshapes the outline of the face from the stored landmarks. The temples are shifted sideways as
// two discs, while jaw and slimming share one routine that scales a band of rows along each cheek,
// bounded by an outer and an inner curve. These go through runParallelWarp with a lambda that
// lists the tasks. Chin length instead calls a single worker that moves the picture and the
// landmarks together. The public methods check for a face before reading landmarks; reshapeContour
// relies on them for that.
bool FaceBeautyProcess::applyTempleReshape(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyTempleReshape")) return false;
  const LandmarkList& p = landmarks;
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kShiftFailText, [&](const Stage& st) {
        const cv::Point2d c1((p[0].x + p[1].x + p[132].x + p[133].x) / 4, (p[66].y + p[33].y) / 2);
        const cv::Point2d c2((p[31].x + p[32].x + p[106].x + p[107].x) / 4,
                             (p[79].y + p[46].y) / 2);
        // The disc reaches from its centre near the face edge to the column of p[67].
        const float r1 = static_cast<float>(std::fabs(p[67].x - c1.x));
        const float r2 = static_cast<float>(std::fabs(c2.x - p[78].x));
        // The target lies outside the disc: with c1.x = 100 and p[67].x = 150, r1 is 50 and d1 is
        // -80, so the target is at x = 20. A positive x points both temples outwards; a negative
        // one flips the directions and keeps the strength positive.
        float d1 = static_cast<float>(-1.6 * r1);
        float d2 = static_cast<float>(1.6 * r2);
        float s = x;
        if (x < 0) {
          s = -s;
          d1 = -d1;
          d2 = -d2;
        }
        return std::vector<Task>{fbwarp::translate(st, c1, {c1.x + d1, c1.y}, r1, s),
                                 fbwarp::translate(st, c2, {c2.x + d2, c2.y}, r2, s)};
      });
}

// Jaw (jaw = true) and face slimming share their bands: on each side an outer and an inner curve
// that meet at the top point and at the chin floor row, widest around P9 and P23.
bool FaceBeautyProcess::reshapeContour(cv::Mat& out, LandmarkList& outPts, float x, bool jaw) {
  const LandmarkList& p = landmarks;
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kScaleFailText, [&](const Stage& st) {
        // The chin floor, 30 % of the distance from p[60] to p[16] below p[16]: rows 400 and 500
        // give 530. The bands thus end under the chin instead of cutting through it.
        const double a = p[16].y + 3 * static_cast<float>((p[16].y - p[60].y) / 10);
        const cv::Point2d leftEnd(p[11].x, a), rightEnd(p[22].x, a);
        PointList leftOuter, leftInner, rightInner, rightOuter;
        if (jaw) {
          // The factors 2.5 and 1/5 make half the distance from p[9] to p[84]. With p[9].x = 100
          // and p[84].x = 200, the jaw band spans x = 50 to 150 on that row.
          const float y = 2.5f * static_cast<float>((p[84].x - p[9].x) / 5);
          const float z = 2.5f * static_cast<float>((p[23].x - p[90].x) / 5);
          leftOuter = {p[6], {p[9].x - y, p[9].y}, leftEnd};
          leftInner = {p[6], {p[9].x + y, p[9].y}, p[15], leftEnd};
          rightInner = {p[26], {p[23].x - z, p[23].y}, p[17], rightEnd};
          rightOuter = {p[26], {p[23].x + z, p[23].y}, rightEnd};
        } else {
          const float u = static_cast<float>((p[84].x - p[9].x) / 5);
          const float v = static_cast<float>((p[23].x - p[90].x) / 5);
          // Slimming starts higher, at p[0] and p[32], and widens in steps: with the same 100
          // pixels, 20 to each side at p[3] and 40 at p[6] and p[9].
          const float u2 = u + u, v2 = v + v;
          leftOuter = {
              p[0], {p[3].x - u, p[3].y}, {p[6].x - u2, p[6].y}, {p[9].x - u2, p[9].y}, leftEnd};
          leftInner = {
              p[0],   {p[3].x + u, p[3].y}, {p[6].x + u2, p[6].y}, {p[9].x + u2, p[9].y}, p[15],
              leftEnd};
          rightInner = {p[32],
                        {p[29].x - v, p[29].y},
                        {p[26].x - v2, p[26].y},
                        {p[23].x - v2, p[23].y},
                        p[17],
                        rightEnd};
          rightOuter = {p[32],
                        {p[29].x + v, p[29].y},
                        {p[26].x + v2, p[26].y},
                        {p[23].x + v2, p[23].y},
                        rightEnd};
        }
        // The end slopes are taken from P0 and P32 for both operations.
        const PointList lo =
            fbwarp::splineY(leftOuter, {{p[0].x + 1, p[0].y - 3}, {p[11].x + 1, a + 1}});
        // Of each pair, the curve further left gets end points at +1 and the other at -1, so the
        // curves part from their shared ends. On the right side the inner curve is the left one,
        // which is why `ri` has +1.
        const PointList li =
            fbwarp::splineY(leftInner, {{p[0].x - 1, p[0].y - 3}, {p[11].x - 1, a + 1}});
        const PointList ri =
            fbwarp::splineY(rightInner, {{p[32].x + 1, p[32].y - 3}, {p[22].x + 1, a + 1}});
        const PointList ro =
            fbwarp::splineY(rightOuter, {{p[32].x - 1, p[32].y - 3}, {p[22].x - 1, a + 1}});
        // Jaw pulls harder for the same slider: x = 40 gives 14, slimming 10.
        const float s = static_cast<float>((jaw ? 0.35 : 0.25) * x);
        // The curves go in left to right, so the outer one is first on the left and last on the
        // right; the negated strength makes the sides mirror each other.
        return std::vector<Task>{fbwarp::rowScale(st, lo, li, s), fbwarp::rowScale(st, ri, ro, -s)};
      });
}

bool FaceBeautyProcess::applyJawReshape(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyJawReshape")) return false;
  return reshapeContour(out, outPts, x, true);
}

bool FaceBeautyProcess::applyFaceSlimming(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyFaceSlimming")) return false;
  return reshapeContour(out, outPts, x, false);
}

bool FaceBeautyProcess::applyChinLength(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyChinLength")) return false;
  out = image.clone();
  // At zero the caller gets a plain copy of the picture, and outPts is left untouched.
  if (x == 0.f) return true;
  // Must come before the warp, which takes outPts along with the picture.
  outPts = landmarks;
  const LandmarkList& p = landmarks;
  const float cx = static_cast<float>((p[15].x + p[16].x + p[17].x) / 3);
  const float h = static_cast<float>(std::fabs(p[24].x - p[10].x) * 0.5);
  // Rows grow downwards, so a positive x puts the target above p[16]. With p[10].x = 100 and
  // p[24].x = 200, h is 50 and the shift is 85 pixels. The sign is used up here, so the strength
  // below is the absolute value.
  const float shift = static_cast<float>((x > 0 ? -1.7 : 1.7) * h);
  const float y = static_cast<float>(p[16].y);
  out = fbwarp::workers().translateLandmarks(out, outPts, cx, y, cx,
                                             static_cast<float>(p[16].y + shift), h, std::fabs(x));
  return true;
}
