// Lip and philtrum reshaping. Every curve runs across the mouth from just left of the left
// corner to just right of the right corner, so each band fades out at the mouth corners.
#include <cmath>
#include <initializer_list>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"

using fbwarp::PointList;
using fbwarp::Stage;
using fbwarp::Task;

namespace {

// The mouth span, lip heights and the curves of the lip operations.
struct MouthCurves {
  // The heights are absolute differences, so raising by tUp or n goes up and raising by -tLow goes
  // down, whichever way round the landmarks lie.
  explicit MouthCurves(const LandmarkList& p) : p(p) {
    // With the corners at x = 100 and x = 200, v is 10 and the curves run from x = 90 to x = 210.
    const float v = static_cast<float>(std::fabs(p[90].x - p[84].x) / 10);
    e0 = {p[84].x - v, p[84].y};
    e1 = {p[90].x + v, p[90].y};
    tUp = static_cast<float>(std::fabs(p[98].y - p[87].y));
    tLow = static_cast<float>(std::fabs(p[93].y - p[102].y));
    n = static_cast<float>(std::fabs(p[98].y - p[60].y) / 2);
  }

  // A curve from e0 through the points to e1.
  PointList curve(const PointList& between) const {
    // `between` has to run from left to right, which is why the lower-lip lists below count down.
    // The second argument of splineX adds a point one pixel beyond each end, at that end's height.
    PointList c{e0};
    c.insert(c.end(), between.begin(), between.end());
    c.push_back(e1);
    return fbwarp::splineX(c, {{e0.x - 1, e0.y}, {e1.x + 1, e1.y}});
  }
  // The landmarks, each moved up by `by` (down for a negative `by`).
  PointList raised(std::initializer_list<int> idx, double by) const {
    PointList out;
    for (int i : idx) out.emplace_back(p[i].x, p[i].y - by);
    return out;
  }
  PointList pts(std::initializer_list<int> idx) const { return raised(idx, 0); }

  PointList upperInner() const { return curve(pts({96, 97, 98, 99, 100})); }
  PointList shortUpperInner() const { return curve(pts({97, 98, 99})); }
  PointList lowerInner() const { return curve(pts({96, 103, 102, 101, 100})); }
  PointList shortLowerInner() const { return curve(pts({103, 102, 101})); }
  PointList upperLiftedByN() const { return curve(raised({85, 86, 87, 88, 89}, n)); }
  // Landmark 87 is skipped, so the middle of this curve comes from the spline between 86 and 88.
  PointList upperLiftedByTUp() const { return curve(raised({85, 86, 88, 89}, tUp)); }
  PointList lowerLoweredByTLow() const { return curve(raised({95, 94, 93, 92, 91}, -tLow)); }
  PointList mOutline() const {
    const float k = tUp / 2;
    const float k3 = 3 * k;
    // For tUp = 20, k is 10: 86 and 88 rise by 30 and 87 by 10, so the two peaks gain 20 over the
    // middle, while 85 and 89 stay.
    return curve(
        {p[85], {p[86].x, p[86].y - k3}, {p[87].x, p[87].y - k}, {p[88].x, p[88].y - k3}, p[89]});
  }
  PointList noseBase() const {
    return curve({{p[85].x, p[85].y - n}, p[59], p[60], p[61], {p[89].x, p[89].y - n}});
  }

  // A reference, so the landmarks must outlive the curves.
  const LandmarkList& p;
  cv::Point2d e0, e1;
  float tUp = 0, tLow = 0, n = 0;
};

// The scaling operations: the tasks `tasks` builds from the mouth curves and s = 0.5 * x.
bool warpLips(const cv::Mat& image, const LandmarkList& p, cv::Mat& out, LandmarkList& outPts,
              float x, std::vector<Task> (*tasks)(const Stage&, const MouthCurves&, float)) {
  // runParallelWarp gets the whole x, the tasks half of it with its sign: x = -0.6 gives s = -0.3.
  // `tasks` is a plain function pointer, so the lambdas passed in cannot capture anything.
  return fbwarp::runParallelWarp(
      image, p, out, outPts, x, fbwarp::kScaleFailText,
      [&](const Stage& st) { return tasks(st, MouthCurves(p), static_cast<float>(0.5 * x)); });
}

}  // namespace

bool FaceBeautyProcess::applyLipPlump(cv::Mat& out, LandmarkList& outPts, float x) {
  // MouthCurves indexes landmarks up to 103 without a check of its own, so this test has to come
  // first.
  if (!hasFace("applyLipPlump")) return false;
  return warpLips(image, landmarks, out, outPts, x,
                  [](const Stage& st, const MouthCurves& m, float s) {
                    // The outer curve comes first for the upper lip and second for the lower one,
                    // hence the opposite signs of the factor.
                    return std::vector<Task>{
                        fbwarp::colScale(st, m.upperLiftedByTUp(), m.shortUpperInner(), -s),
                        fbwarp::colScale(st, m.shortLowerInner(), m.lowerLoweredByTLow(), s)};
                  });
}

bool FaceBeautyProcess::applyUpperLipPlump(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyUpperLipPlump")) return false;
  return warpLips(
      image, landmarks, out, outPts, x, [](const Stage& st, const MouthCurves& m, float s) {
        return std::vector<Task>{fbwarp::colScale(st, m.upperLiftedByN(), m.upperInner(), -s)};
      });
}

bool FaceBeautyProcess::applyLowerLipPlump(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyLowerLipPlump")) return false;
  return warpLips(
      image, landmarks, out, outPts, x, [](const Stage& st, const MouthCurves& m, float s) {
        return std::vector<Task>{fbwarp::colScale(st, m.lowerInner(), m.lowerLoweredByTLow(), s)};
      });
}

bool FaceBeautyProcess::applyMLip(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyMLip")) return false;
  return warpLips(
      image, landmarks, out, outPts, x, [](const Stage& st, const MouthCurves& m, float s) {
        return std::vector<Task>{fbwarp::colScale(st, m.mOutline(), m.upperInner(), -s)};
      });
}

bool FaceBeautyProcess::applyPhiltrumLength(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyPhiltrumLength")) return false;
  return warpLips(
      image, landmarks, out, outPts, x, [](const Stage& st, const MouthCurves& m, float s) {
        return std::vector<Task>{fbwarp::colScale(st, m.noseBase(), m.upperInner(), -s)};
      });
}

bool FaceBeautyProcess::applySmileLip(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applySmileLip")) return false;
  const LandmarkList& p = landmarks;
  return fbwarp::runParallelWarp(
      image, landmarks, out, outPts, x, fbwarp::kShiftFailText, [&](const Stage& st) {
        const float l84 = pointDistance(p[84], p[85]);
        const float l90 = pointDistance(p[90], p[89]);
        float q84 = static_cast<float>(-0.1 * l84);
        float q90 = static_cast<float>(0.1 * l90);
        float s = x;
        // A negative x turns both offsets round and is then made positive, so the direction lies
        // in the offsets and translate gets a strength of 0 or more.
        if (x < 0) {
          q84 = -q84;
          q90 = -q90;
          s = -s;
        }
        const float m84 = 9 * q84, m90 = 9 * q90;
        // With l84 = l90 = 10 and x > 0, the left corner is sent 9 left and 9 up, the right one 9
        // right and 9 up. With x < 0 both go inwards and down by as much.
        return std::vector<Task>{
            fbwarp::translate(st, p[84], {p[84].x + m84, p[84].y + m84}, l84, s),
            fbwarp::translate(st, p[90], {p[90].x + m90, p[90].y - m90}, l90, s)};
      });
}
