// Brow reshaping: tail lift and thickness.
#include <cmath>

#include "FaceBeautyFrame.h"
#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"

using fbwarp::PointList;
using fbwarp::Stage;
using fbwarp::Task;

namespace {

// Reshapes the brows with two warps that start from the stored landmarks and return a new picture
// with moved points. The tail warp shifts a disc around each outer brow point along the face's own
// vertical. The thickness warp lays a middle curve through each brow, adds a curve above and one
// below, and scales the two bands between them. Both check for a face first, because their
// landmark reads have no bounds check, then hand a task-building lambda to runParallelWarp.
cv::Point2d mid(const cv::Point2d& a, const cv::Point2d& b) { return (a + b) / 2; }
cv::Point2d raised(const cv::Point2d& p, double by) { return {p.x, p.y - by}; }

// Upper, middle and lower curve of one brow, all from `begin` to `finish`.
struct BrowCurves {
  PointList upper, middle, lower;
};

// Point lists must run left to right, as `begin` and `finish` are placed outside them. The three
// curves share these two end points, so both bands close to nothing at the brow's ends.
BrowCurves browCurves(const PointList& middle, const PointList& upperPts, const PointList& lowerPts,
                      cv::Point2d begin, cv::Point2d finish, float halfThickness) {
  // One pixel beyond each end on the same row, so the curves run level where they meet.
  const PointList extras{{begin.x - 1, begin.y}, {finish.x + 1, finish.y}};
  PointList m{begin}, u{begin}, l{begin};
  m.insert(m.end(), middle.begin(), middle.end());
  for (const cv::Point2d& q : upperPts) u.push_back(raised(q, halfThickness));
  for (const cv::Point2d& q : lowerPts) l.push_back(raised(q, -halfThickness));
  m.push_back(finish);
  u.push_back(finish);
  l.push_back(finish);
  return {fbwarp::splineX(u, extras), fbwarp::splineX(m, extras), fbwarp::splineX(l, extras)};
}

}  // namespace

bool FaceBeautyProcess::applyEyebrowTail(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyEyebrowTail")) return false;
  const LandmarkList& p = landmarks;
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kShiftFailText, [&](const Stage& st) {
        float s = static_cast<float>(0.4 * x);
        const float l33 = pointDistance(p[33], p[34]);
        const float l46 = pointDistance(p[46], p[45]);
        float d33 = static_cast<float>(-0.2 * l33);
        float d46 = static_cast<float>(-0.2 * l46);
        // Strength stays non-negative; the sign of x goes into the direction instead. With l33 =
        // 40, x = 50 gives s = 20 and d33 = -8, a target 8 pixels up; x = -50 gives s = 20 and a
        // target 8 pixels down.
        if (x < 0) {
          s = -s;
          d33 = -d33;
          d46 = -d46;
        }
        // Up and down the face: along its levelled frame.
        const fbframe::FaceFrame frame(p);
        return std::vector<Task>{
            fbwarp::translate(st, p[33], p[33] + frame.directionToPicture({0, d33}), l33, s),
            fbwarp::translate(st, p[46], p[46] + frame.directionToPicture({0, d46}), l46, s)};
      });
}

bool FaceBeautyProcess::applyEyebrowWidth(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyEyebrowWidth")) return false;
  const LandmarkList& p = landmarks;
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kScaleFailText, [&](const Stage& st) {
        const float e1 = static_cast<float>(std::fabs(p[38].x - p[33].x) * 0.125);
        // Half the brow's height here. With p[35].y = 200 and p[40].y = 212, w1 is 6: the upper
        // curve passes row 194, the middle 206 and the lower 218, so the bands reach past the
        // brow's edges.
        const float w1 = static_cast<float>(std::fabs(p[40].y - p[35].y) * 0.5);
        const cv::Point2d h1 = mid(p[37], p[38]);
        const BrowCurves left =
            browCurves({p[33], mid(p[34], p[41]), mid(p[35], p[40]), mid(p[36], p[39]), h1},
                       {p[33], p[34], p[35], p[36], p[37]}, {p[33], p[41], p[40], p[39], p[38]},
                       {p[33].x - e1, p[33].y}, {h1.x + e1, h1.y}, w1);
        const float e2 = static_cast<float>(std::fabs(p[46].x - p[50].x) * 0.125);
        const float w2 = static_cast<float>(std::fabs(p[48].y - p[44].y) * 0.5);
        const cv::Point2d h2 = mid(p[42], p[50]);
        const BrowCurves right =
            browCurves({h2, mid(p[43], p[49]), mid(p[44], p[48]), mid(p[45], p[47]), p[46]},
                       {p[42], p[43], p[44], p[45], p[46]}, {p[50], p[49], p[48], p[47], p[46]},
                       {h2.x - e2, h2.y}, {p[46].x + e2, p[46].y}, w2);
        const float s = static_cast<float>(0.5 * x);
        // The bands mirror each other about the middle curve, hence the opposite signs.
        return std::vector<Task>{fbwarp::colScale(st, left.upper, left.middle, -s),
                                 fbwarp::colScale(st, left.middle, left.lower, s),
                                 fbwarp::colScale(st, right.upper, right.middle, -s),
                                 fbwarp::colScale(st, right.middle, right.lower, s)};
      });
}
