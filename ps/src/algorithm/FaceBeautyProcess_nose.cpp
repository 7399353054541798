// Nose reshaping. The nose is cut by a midline into two halves; each half is row-scaled between
// its outer curve and the midline with mirrored strengths. The tip adds a column-scaling stage
// under the tip that samples the first stage's result.
#include <glog/logging.h>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"
#include "Landmarks.h"

using fbwarp::PointList;
using fbwarp::Stage;
using fbwarp::Task;

namespace {

// Outer curves and midlines of the two halves.
struct NoseHalves {
  PointList leftOuter, leftMid, rightMid, rightOuter;
};

// Anchor points shared by the nose operations.
struct NoseAnchors {
  explicit NoseAnchors(const LandmarkList& p)
      : g((p[37] + p[42]) / 2),
        b((p[60] + p[87]) / 2),
        l((p[60] + p[84]) / 2),
        r((p[60] + p[90]) / 2),
        k((p[52] + p[53]) / 2),
        n((p[52].y + p[53].y) / 2) {}
  cv::Point2d g, b, l, r, k;
  double n;
};

float noseStrength(float x) { return static_cast<float>(x / 5.0); }

// Left task row scale -, right task row scale + (for the tip's first stage the signs turn).
std::vector<Task> halfTasks(const Stage& st, const NoseHalves& h, float leftS) {
  return {fbwarp::rowScale(st, h.leftOuter, h.leftMid, leftS),
          fbwarp::rowScale(st, h.rightMid, h.rightOuter, -leftS)};
}

// The four single-stage operations: the halves `curves` builds, row scale - on the left and
// row scale + on the right with s = x / 5.
bool warpNoseHalves(const cv::Mat& image, const LandmarkList& p, cv::Mat& out, LandmarkList& outPts,
                    float x, NoseHalves (*curves)(const LandmarkList&, const NoseAnchors&)) {
  return fbwarp::runParallelWarp(
      image, p, out, outPts, x, fbwarp::kScaleFailText,
      [&](const Stage& st) { return halfTasks(st, curves(p, NoseAnchors(p)), -noseStrength(x)); });
}

}  // namespace

bool FaceBeautyProcess::applyNoseSize(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyNoseSize")) return false;
  return warpNoseHalves(
      image, landmarks, out, outPts, x, [](const LandmarkList& p, const NoseAnchors& a) {
        NoseHalves h;
        h.leftOuter = fbwarp::splineY({a.g, p[70], {p[72].x, p[57].y}, a.l},
                                      {{a.g.x + 5, a.g.y - 1}, {a.l.x + 1, a.l.y + 1}});
        h.leftMid = fbwarp::linearY({a.g, p[51], p[52], p[53], p[54], p[60], a.l});
        h.rightMid = fbwarp::linearY({a.g, p[51], p[52], p[53], p[54], p[60], a.r});
        h.rightOuter = fbwarp::splineY({a.g, p[75], {p[81].x, p[63].y}, a.r},
                                       {{a.g.x - 5, a.g.y - 1}, {a.r.x - 1, a.r.y + 1}});
        return h;
      });
}

bool FaceBeautyProcess::applyNoseWings(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyNoseWings")) return false;
  return warpNoseHalves(
      image, landmarks, out, outPts, x, [](const LandmarkList& p, const NoseAnchors& a) {
        NoseHalves h;
        h.leftOuter = fbwarp::splineY({a.k, {p[71].x, p[53].y}, {p[72].x, p[57].y}, a.l},
                                      {{a.k.x + 2, a.k.y - 1}, {a.l.x + 1, a.l.y + 1}});
        h.leftMid = fbwarp::linearY({a.k, p[53], p[54], p[60], a.l});
        h.rightMid = fbwarp::linearY({a.k, p[53], p[54], p[60], a.r});
        h.rightOuter = fbwarp::splineY({a.k, {p[82].x, p[64].y}, {p[81].x, p[63].y}, a.r},
                                       {{a.k.x - 2, a.k.y - 1}, {a.r.x - 1, a.r.y + 1}});
        return h;
      });
}

bool FaceBeautyProcess::applyNoseRoot(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyNoseRoot")) return false;
  return warpNoseHalves(
      image, landmarks, out, outPts, x, [](const LandmarkList& p, const NoseAnchors& a) {
        NoseHalves h;
        h.leftOuter = fbwarp::splineY({a.g, p[70], {p[70].x, a.n}, p[53]},
                                      {{a.g.x + 5, a.g.y - 1}, {p[53].x + 3, p[53].y + 1}});
        h.leftMid = fbwarp::splineY({a.g, p[51], p[52], p[53]},
                                    {{a.g.x, a.g.y - 1}, {p[53].x, p[53].y + 1}});
        h.rightMid = h.leftMid;
        h.rightOuter = fbwarp::splineY({a.g, p[75], {p[75].x, a.n}, p[53]},
                                       {{a.g.x - 5, a.g.y - 1}, {p[53].x - 3, p[53].y + 1}});
        return h;
      });
}

bool FaceBeautyProcess::applyNoseBridge(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyNoseBridge")) return false;
  return warpNoseHalves(
      image, landmarks, out, outPts, x, [](const LandmarkList& p, const NoseAnchors& a) {
        NoseHalves h;
        h.leftOuter = fbwarp::splineY({a.g, p[55], p[56], p[57], a.b},
                                      {{a.g.x + 2, a.g.y - 1}, {a.b.x + 1, a.b.y + 1}});
        h.leftMid = fbwarp::splineY({a.g, p[51], p[52], p[53], p[54], p[60], a.b},
                                    {{a.g.x, a.g.y - 1}, {a.b.x, a.b.y + 1}});
        h.rightMid = h.leftMid;
        h.rightOuter = fbwarp::splineY({a.g, p[65], p[64], p[63], a.b},
                                       {{a.g.x - 2, a.g.y - 1}, {a.b.x - 1, a.b.y + 1}});
        return h;
      });
}

bool FaceBeautyProcess::applyNoseTip(cv::Mat& out, LandmarkList& outPts, float x) {
  if (!hasFace("applyNoseTip")) return false;
  out = image.clone();
  if (x == 0.f) return true;
  const LandmarkList& p = landmarks;
  const float s = static_cast<float>(x * 0.25);
  const cv::Point2d m1 = (p[57] + p[58]) / 2, m2 = (p[62] + p[63]) / 2;
  const double u = (p[60].y + 2 * p[87].y) / 3;
  const cv::Point2d l2((p[57].x + p[60].x) / 2, u), r2((p[60].x + p[63].x) / 2, u);
  const cv::Point2d q1 = (p[54] + p[56]) / 2, q2 = (p[54] + p[64]) / 2;

  const cv::Mat indexMap = buildLandmarkIndexMap(out.size(), landmarks);
  cv::Mat warpedMap = indexMap.clone();

  // First stage: the lower nose row-scaled from the base into `out`.
  NoseHalves h;
  h.leftOuter =
      fbwarp::splineY({p[53], m1, l2}, {{p[53].x + 2, p[53].y - 1}, {l2.x + 1, l2.y + 1}});
  h.leftMid = fbwarp::linearY({p[53], p[54], p[60], l2});
  h.rightMid = fbwarp::linearY({p[53], p[54], p[60], r2});
  h.rightOuter =
      fbwarp::splineY({p[53], m2, r2}, {{p[53].x - 2, p[53].y - 1}, {r2.x - 1, r2.y + 1}});
  if (!fbwarp::runTasks(halfTasks(Stage{image, out, indexMap, warpedMap}, h, s))) {
    LOG(ERROR) << fbwarp::kScaleFailText;
    out = image.clone();  // a failed first stage hands back the unwarped base
    return false;
  }

  // Second stage: arches over the wings and curves under the nostrils, column-scaled from the
  // first stage's result. It needs a destination apart from its source, but writes only inside
  // its tasks' bounds: only that box is copied out and back, instead of whole pictures.
  const PointList leftUpper =
      fbwarp::splineX({m1, q1, p[60]}, {{m1.x - 1, m1.y + 4}, {p[60].x + 1, p[60].y + 4}});
  const PointList leftLower =
      fbwarp::splineX({m1, l2, p[60]}, {{m1.x - 1, m1.y - 3}, {p[60].x + 1, p[60].y - 3}});
  const PointList rightUpper =
      fbwarp::splineX({p[60], q2, m2}, {{p[60].x - 1, p[60].y + 4}, {m2.x + 1, m2.y + 4}});
  const PointList rightLower =
      fbwarp::splineX({p[60], r2, m2}, {{p[60].x - 1, p[60].y - 3}, {m2.x + 1, m2.y - 3}});
  cv::Mat scratch(out.size(), out.type());
  cv::Mat scratchMap(warpedMap.size(), warpedMap.type());
  const Stage second{out, scratch, warpedMap, scratchMap};
  std::vector<Task> tasks{fbwarp::colScale(second, leftUpper, leftLower, -s),
                          fbwarp::colScale(second, rightUpper, rightLower, -s)};
  const cv::Rect box = (tasks[0].footprint.bounds() | tasks[1].footprint.bounds()) &
                       cv::Rect(0, 0, out.cols, out.rows);
  out(box).copyTo(scratch(box));
  warpedMap(box).copyTo(scratchMap(box));
  const bool ok = fbwarp::runTasks(std::move(tasks));
  scratch(box).copyTo(out(box));
  scratchMap(box).copyTo(warpedMap(box));
  if (!ok) {
    LOG(ERROR) << fbwarp::kScaleFailText;
    return false;
  }
  outPts = landmarks;
  readBackLandmarks(warpedMap, outPts, lm::kCount);
  return true;
}
