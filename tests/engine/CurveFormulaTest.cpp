// Every sample of every control curve the frontal reshaping operations hand to the warp workers,
// not only the ends and the middle. Each curve's control points and end-slope points are written
// out here from the operations' formulas on the synthetic face at scale 1, and the curve is
// sampled by a reference evaluation of the clamped spline (or of the straight segments) in
// double precision, written apart from the engine's. A wrong landmark index or factor on an
// interior control point (the peaks of the M-shaped lip, a brow point, a jaw offset) moves the
// curve between its ends and fails here.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "ReferenceCurves.h"
#include "SyntheticEyes.h"
#include "SyntheticFace.h"

using Op = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);
using pelmar::test::Pts;
using pelmar::test::referenceLinearY;
using pelmar::test::referenceSplineY;

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's Hough transform (the eye opening's iris search) hands buffers between its TBB threads,
// a hand-over ThreadSanitizer cannot see in the uninstrumented library: OpenCV runs serially
// here, our own threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

enum class CurveKind { SplineX, SplineY, LinearY };

struct Curve {
  CurveKind kind;
  Pts controls;
  Pts extras;  // splines only
};

Curve splineX(Pts c, Pts e) { return {CurveKind::SplineX, std::move(c), std::move(e)}; }
Curve splineY(Pts c, Pts e) { return {CurveKind::SplineY, std::move(c), std::move(e)}; }
Curve linearY(Pts c) { return {CurveKind::LinearY, std::move(c), {}}; }

Pts sampled(const Curve& c) {
  switch (c.kind) {
    case CurveKind::SplineX:
      return pelmar::test::referenceSplineXRaw(c.controls, c.extras);
    case CurveKind::SplineY:
      return pelmar::test::referenceSplineYRaw(c.controls, c.extras);
    case CurveKind::LinearY:
      return referenceLinearY(c.controls);
  }
  return {};
}

// ---- The engine's calls ----------------------------------------------------------------------

struct Call {
  bool col = false;  // column worker (curves y(x)) or row worker (curves x(y))
  float strength = 0;
  fbwarp::PointList starts, ends;
};

// Records the curve pairs of every scaling call (tasks in launch order), then runs the real
// worker.
class CurveRecorder {
 public:
  CurveRecorder() {
    const fbwarp::Workers& real = fbwarp::defaultWorkers();
    table_ = real;
    table_.row = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      calls_.push_back({false, s, st, en});
      return real.row(a, b, c, d, st, en, s);
    };
    table_.colLayer = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, cv::Mat e,
                                    cv::Mat f, fbwarp::PointList st, fbwarp::PointList en,
                                    float s) {
      calls_.push_back({true, s, st, en});
      return real.colLayer(a, b, c, d, e, f, st, en, s);
    };
    table_.col = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      calls_.push_back({true, s, st, en});
      return real.col(a, b, c, d, st, en, s);
    };
    fbwarp::setRunInOrder(true);
    fbwarp::setWorkers(&table_);
  }
  ~CurveRecorder() {
    fbwarp::setWorkers(nullptr);
    fbwarp::setRunInOrder(false);
  }
  CurveRecorder(const CurveRecorder&) = delete;
  CurveRecorder& operator=(const CurveRecorder&) = delete;
  const std::vector<Call>& calls() const { return calls_; }

 private:
  fbwarp::Workers table_;
  std::vector<Call> calls_;
};

// Every sample on the reference's running coordinate, and its value the reference's truncated
// value (one less allowed only where the reference lands on a whole number, which single
// precision may miss from below).
void expectCurveSamples(const fbwarp::PointList& got, const Curve& want, bool valueIsX) {
  const Pts ref = sampled(want);
  ASSERT_FALSE(ref.empty()) << "reference curve could not be built";
  ASSERT_EQ(got.size(), ref.size());
  int off = 0;
  for (size_t k = 0; k < ref.size(); ++k) {
    const double gr = valueIsX ? got[k].y : got[k].x, rr = valueIsX ? ref[k].y : ref[k].x;
    const double gv = valueIsX ? got[k].x : got[k].y, rv = valueIsX ? ref[k].x : ref[k].y;
    ASSERT_EQ(gr, rr) << "running coordinate of sample " << k;
    if (!pelmar::test::sampleMatches(gv, rv) && off++ < 5)
      ADD_FAILURE() << "sample " << k << " at " << rr << ": value " << gv << ", want " << rv;
  }
}

struct Task {
  float strength;
  Curve starts, ends;
};

struct CurveCase {
  const char* name;
  Op op;
  float x;
  std::function<std::vector<Task>(const LandmarkList&)> tasks;  // in launch order
};

cv::Point2d mid(const cv::Point2d& a, const cv::Point2d& b) { return (a + b) * 0.5; }
cv::Point2d up(const cv::Point2d& a, double d) { return {a.x, a.y - d}; }
cv::Point2d down(const cv::Point2d& a, double d) { return {a.x, a.y + d}; }
float f(double v) { return static_cast<float>(v); }

// ---- Eyes ------------------------------------------------------------------------------------

// Each eye is stretched about its middle line between a curve bulging left and one bulging right;
// dv and dh are 0.6 times the mean brow-to-eye distance and eye width.
std::vector<Task> eyeLengthTasks(const LandmarkList& P) {
  const double dv = 3.0 * f((P[68].y + P[77].y - P[40].y - P[48].y) / 10);
  const double dh = 3.0 * f((P[70].x + P[79].x - P[66].x - P[75].x) / 10);
  const float s = 40.f / 5;
  std::vector<Task> out;
  for (const auto& e : {std::vector<int>{68, 72, 66, 70}, std::vector<int>{77, 81, 75, 79}}) {
    const cv::Point2d top = P[e[0]], bot = P[e[1]];
    const cv::Point2d T(top.x, top.y - dv), B(bot.x, bot.y + dv);
    const double ym = (top.y + bot.y) / 2;
    const Curve left = splineY({T, {P[e[2]].x - dh, ym}, B},
                               {{top.x + 5, top.y - dv - 1}, {bot.x + 5, bot.y + dv + 1}});
    const Curve right = splineY({T, {P[e[3]].x + dh, ym}, B},
                                {{top.x - 5, top.y - dv - 1}, {bot.x - 5, bot.y + dv + 1}});
    const Curve middle = splineY({T, {(top.x + bot.x) / 2, (T.y + B.y) / 2}, B},
                                 {{top.x, top.y - dv - 1}, {bot.x, bot.y + dv + 1}});
    out.push_back({-s, left, middle});
    out.push_back({s, middle, right});
  }
  return out;
}

// ---- Brows -----------------------------------------------------------------------------------

std::vector<Task> browWidthTasks(const LandmarkList& P) {
  const float s = 0.5f * 40;
  std::vector<Task> out;
  {
    const double e1 = f(std::fabs(P[38].x - P[33].x) * 0.125);
    const double w1 = f(std::fabs(P[40].y - P[35].y) * 0.5);
    const cv::Point2d H = mid(P[37], P[38]);
    const cv::Point2d B(P[33].x - e1, P[33].y), F(H.x + e1, H.y);
    const Pts ex = {{B.x - 1, B.y}, {F.x + 1, F.y}};
    const Curve middle =
        splineX({B, P[33], mid(P[34], P[41]), mid(P[35], P[40]), mid(P[36], P[39]), H, F}, ex);
    const Curve upper = splineX(
        {B, up(P[33], w1), up(P[34], w1), up(P[35], w1), up(P[36], w1), up(P[37], w1), F}, ex);
    const Curve lower = splineX(
        {B, down(P[33], w1), down(P[41], w1), down(P[40], w1), down(P[39], w1), down(P[38], w1), F},
        ex);
    out.push_back({-s, upper, middle});
    out.push_back({s, middle, lower});
  }
  {
    const double e2 = f(std::fabs(P[46].x - P[50].x) * 0.125);
    const double w2 = f(std::fabs(P[48].y - P[44].y) * 0.5);
    const cv::Point2d H = mid(P[42], P[50]);
    const cv::Point2d B(H.x - e2, H.y), F(P[46].x + e2, P[46].y);
    const Pts ex = {{B.x - 1, B.y}, {F.x + 1, F.y}};
    const Curve middle =
        splineX({B, H, mid(P[43], P[49]), mid(P[44], P[48]), mid(P[45], P[47]), P[46], F}, ex);
    const Curve upper = splineX(
        {B, up(P[42], w2), up(P[43], w2), up(P[44], w2), up(P[45], w2), up(P[46], w2), F}, ex);
    const Curve lower = splineX(
        {B, down(P[50], w2), down(P[49], w2), down(P[48], w2), down(P[47], w2), down(P[46], w2), F},
        ex);
    out.push_back({-s, upper, middle});
    out.push_back({s, middle, lower});
  }
  return out;
}

// ---- Jaw and face contour --------------------------------------------------------------------

double chinFloor(const LandmarkList& P) { return P[16].y + 3.0 * f((P[16].y - P[60].y) / 10); }

std::vector<Task> jawTasks(const LandmarkList& P) {
  const double a = chinFloor(P);
  const double Y = 2.5 * f((P[84].x - P[9].x) / 5), Z = 2.5 * f((P[23].x - P[90].x) / 5);
  const Pts exL = {{P[0].x + 1, P[0].y - 3}, {P[11].x + 1, a + 1}};
  const Pts exLi = {{P[0].x - 1, P[0].y - 3}, {P[11].x - 1, a + 1}};
  const Pts exRi = {{P[32].x + 1, P[32].y - 3}, {P[22].x + 1, a + 1}};
  const Pts exR = {{P[32].x - 1, P[32].y - 3}, {P[22].x - 1, a + 1}};
  const float s = 0.35f * 40;
  return {
      {s, splineY({P[6], {P[9].x - Y, P[9].y}, {P[11].x, a}}, exL),
       splineY({P[6], {P[9].x + Y, P[9].y}, P[15], {P[11].x, a}}, exLi)},
      {-s, splineY({P[26], {P[23].x - Z, P[23].y}, P[17], {P[22].x, a}}, exRi),
       splineY({P[26], {P[23].x + Z, P[23].y}, {P[22].x, a}}, exR)},
  };
}

std::vector<Task> faceSlimmingTasks(const LandmarkList& P) {
  const double a = chinFloor(P);
  const float U = f((P[84].x - P[9].x) / 5), V = f((P[23].x - P[90].x) / 5);
  const double U2 = U + U, V2 = V + V;
  const Pts exL = {{P[0].x + 1, P[0].y - 3}, {P[11].x + 1, a + 1}};
  const Pts exLi = {{P[0].x - 1, P[0].y - 3}, {P[11].x - 1, a + 1}};
  const Pts exRi = {{P[32].x + 1, P[32].y - 3}, {P[22].x + 1, a + 1}};
  const Pts exR = {{P[32].x - 1, P[32].y - 3}, {P[22].x - 1, a + 1}};
  const float s = 0.25f * 40;
  return {
      {s,
       splineY(
           {P[0], {P[3].x - U, P[3].y}, {P[6].x - U2, P[6].y}, {P[9].x - U2, P[9].y}, {P[11].x, a}},
           exL),
       splineY({P[0],
                {P[3].x + U, P[3].y},
                {P[6].x + U2, P[6].y},
                {P[9].x + U2, P[9].y},
                P[15],
                {P[11].x, a}},
               exLi)},
      {-s,
       splineY({P[32],
                {P[29].x - V, P[29].y},
                {P[26].x - V2, P[26].y},
                {P[23].x - V2, P[23].y},
                P[17],
                {P[22].x, a}},
               exRi),
       splineY({P[32],
                {P[29].x + V, P[29].y},
                {P[26].x + V2, P[26].y},
                {P[23].x + V2, P[23].y},
                {P[22].x, a}},
               exR)},
  };
}

// ---- Lips ------------------------------------------------------------------------------------

// Every lip curve runs from E0 to E1, a tenth of the mouth's width beyond each corner.
struct LipCurves {
  Curve upperInner, shortUpperInner, lowerInner, shortLowerInner, liftedByN, mOutline, liftedByT,
      lowered, noseBase;
};

LipCurves lipCurves(const LandmarkList& P) {
  const double v = f(std::fabs(P[90].x - P[84].x) / 10);
  const cv::Point2d E0(P[84].x - v, P[84].y), E1(P[90].x + v, P[90].y);
  const Pts ex = {{E0.x - 1, E0.y}, {E1.x + 1, E1.y}};
  const double tUp = f(std::fabs(P[98].y - P[87].y)), tLow = f(std::fabs(P[93].y - P[102].y));
  const double n = f(std::fabs(P[98].y - P[60].y) / 2);
  const float k = f(tUp / 2), k3 = 3 * k;
  auto c = [&](Pts inner) {
    Pts all = {E0};
    all.insert(all.end(), inner.begin(), inner.end());
    all.push_back(E1);
    return splineX(all, ex);
  };
  return {
      c({P[96], P[97], P[98], P[99], P[100]}),
      c({P[97], P[98], P[99]}),
      c({P[96], P[103], P[102], P[101], P[100]}),
      c({P[103], P[102], P[101]}),
      c({up(P[85], n), up(P[86], n), up(P[87], n), up(P[88], n), up(P[89], n)}),
      // The M: the lift under P86 and P88 is three times the lift under P87.
      c({P[85], up(P[86], k3), up(P[87], k), up(P[88], k3), P[89]}),
      c({up(P[85], tUp), up(P[86], tUp), up(P[88], tUp), up(P[89], tUp)}),
      c({down(P[95], tLow), down(P[94], tLow), down(P[93], tLow), down(P[92], tLow),
         down(P[91], tLow)}),
      c({up(P[85], n), P[59], P[60], P[61], up(P[89], n)}),
  };
}

// ---- Nose ------------------------------------------------------------------------------------

struct NoseAnchors {
  cv::Point2d G, B, L, R, K;
  double n;
};

NoseAnchors noseAnchors(const LandmarkList& P) {
  return {mid(P[37], P[42]), mid(P[60], P[87]), mid(P[60], P[84]),
          mid(P[60], P[90]), mid(P[52], P[53]), (P[52].y + P[53].y) / 2};
}

// Left task (outer to midline) and right task (midline to outer), strengths -s and +s.
std::vector<Task> noseHalves(const Curve& lo, const Curve& lm, const Curve& rm, const Curve& ro,
                             float s) {
  return {{-s, lo, lm}, {s, rm, ro}};
}

std::vector<Task> noseBridgeTasks(const LandmarkList& P) {
  const NoseAnchors a = noseAnchors(P);
  const Curve midline = splineY({a.G, P[51], P[52], P[53], P[54], P[60], a.B},
                                {{a.G.x, a.G.y - 1}, {a.B.x, a.B.y + 1}});
  return noseHalves(
      splineY({a.G, P[55], P[56], P[57], a.B}, {{a.G.x + 2, a.G.y - 1}, {a.B.x + 1, a.B.y + 1}}),
      midline, midline,
      splineY({a.G, P[65], P[64], P[63], a.B}, {{a.G.x - 2, a.G.y - 1}, {a.B.x - 1, a.B.y + 1}}),
      8.f);
}

std::vector<Task> noseRootTasks(const LandmarkList& P) {
  const NoseAnchors a = noseAnchors(P);
  const Curve midline =
      splineY({a.G, P[51], P[52], P[53]}, {{a.G.x, a.G.y - 1}, {P[53].x, P[53].y + 1}});
  return noseHalves(splineY({a.G, P[70], {P[70].x, a.n}, P[53]},
                            {{a.G.x + 5, a.G.y - 1}, {P[53].x + 3, P[53].y + 1}}),
                    midline, midline,
                    splineY({a.G, P[75], {P[75].x, a.n}, P[53]},
                            {{a.G.x - 5, a.G.y - 1}, {P[53].x - 3, P[53].y + 1}}),
                    8.f);
}

std::vector<Task> noseSizeTasks(const LandmarkList& P) {
  const NoseAnchors a = noseAnchors(P);
  return noseHalves(splineY({a.G, P[70], {P[72].x, P[57].y}, a.L},
                            {{a.G.x + 5, a.G.y - 1}, {a.L.x + 1, a.L.y + 1}}),
                    linearY({a.G, P[51], P[52], P[53], P[54], P[60], a.L}),
                    linearY({a.G, P[51], P[52], P[53], P[54], P[60], a.R}),
                    splineY({a.G, P[75], {P[81].x, P[63].y}, a.R},
                            {{a.G.x - 5, a.G.y - 1}, {a.R.x - 1, a.R.y + 1}}),
                    8.f);
}

// The wings' second control points are not mirrored by index: P53's row on the left, P64's on
// the right.
std::vector<Task> noseWingsTasks(const LandmarkList& P) {
  const NoseAnchors a = noseAnchors(P);
  return noseHalves(splineY({a.K, {P[71].x, P[53].y}, {P[72].x, P[57].y}, a.L},
                            {{a.K.x + 2, a.K.y - 1}, {a.L.x + 1, a.L.y + 1}}),
                    linearY({a.K, P[53], P[54], P[60], a.L}),
                    linearY({a.K, P[53], P[54], P[60], a.R}),
                    splineY({a.K, {P[82].x, P[64].y}, {P[81].x, P[63].y}, a.R},
                            {{a.K.x - 2, a.K.y - 1}, {a.R.x - 1, a.R.y + 1}}),
                    8.f);
}

// Row stage (signs reversed against the other nose operations), then the column stage under the
// tip: arches rising with slope 4 and curves sagging with slope 3 between the wings and P60.
std::vector<Task> noseTipTasks(const LandmarkList& P) {
  const float s = f(40 * 0.25);
  const cv::Point2d M1 = mid(P[57], P[58]), M2 = mid(P[62], P[63]);
  const double u = (P[60].y + 2 * P[87].y) / 3;
  const cv::Point2d Lp((P[57].x + P[60].x) / 2, u), Rp((P[60].x + P[63].x) / 2, u);
  const cv::Point2d Q1 = mid(P[54], P[56]), Q2 = mid(P[54], P[64]);
  const cv::Point2d C = P[60];
  return {
      {s, splineY({P[53], M1, Lp}, {{P[53].x + 2, P[53].y - 1}, {Lp.x + 1, Lp.y + 1}}),
       linearY({P[53], P[54], P[60], Lp})},
      {-s, linearY({P[53], P[54], P[60], Rp}),
       splineY({P[53], M2, Rp}, {{P[53].x - 2, P[53].y - 1}, {Rp.x - 1, Rp.y + 1}})},
      {-s, splineX({M1, Q1, C}, {{M1.x - 1, M1.y + 4}, {C.x + 1, C.y + 4}}),
       splineX({M1, Lp, C}, {{M1.x - 1, M1.y - 3}, {C.x + 1, C.y - 3}})},
      {-s, splineX({C, Q2, M2}, {{C.x - 1, C.y + 4}, {M2.x + 1, M2.y + 4}}),
       splineX({C, Rp, M2}, {{C.x - 1, C.y - 3}, {M2.x + 1, M2.y - 3}})},
  };
}

const std::vector<CurveCase>& curveCases() {
  static const std::vector<CurveCase> cases = {
      {"applyEyeLength", &FaceBeautyProcess::applyEyeLength, 40.f, eyeLengthTasks},
      {"applyEyebrowWidth", &FaceBeautyProcess::applyEyebrowWidth, 40.f, browWidthTasks},
      {"applyJawReshape", &FaceBeautyProcess::applyJawReshape, 40.f, jawTasks},
      {"applyFaceSlimming", &FaceBeautyProcess::applyFaceSlimming, 40.f, faceSlimmingTasks},
      {"applyLipPlump", &FaceBeautyProcess::applyLipPlump, 40.f,
       [](const LandmarkList& P) {
         const LipCurves c = lipCurves(P);
         return std::vector<Task>{{-20.f, c.liftedByT, c.shortUpperInner},
                                  {20.f, c.shortLowerInner, c.lowered}};
       }},
      {"applyUpperLipPlump", &FaceBeautyProcess::applyUpperLipPlump, 40.f,
       [](const LandmarkList& P) {
         const LipCurves c = lipCurves(P);
         return std::vector<Task>{{-20.f, c.liftedByN, c.upperInner}};
       }},
      {"applyLowerLipPlump", &FaceBeautyProcess::applyLowerLipPlump, 40.f,
       [](const LandmarkList& P) {
         const LipCurves c = lipCurves(P);
         return std::vector<Task>{{20.f, c.lowerInner, c.lowered}};
       }},
      {"applyMLip", &FaceBeautyProcess::applyMLip, 40.f,
       [](const LandmarkList& P) {
         const LipCurves c = lipCurves(P);
         return std::vector<Task>{{-20.f, c.mOutline, c.upperInner}};
       }},
      {"applyPhiltrumLength", &FaceBeautyProcess::applyPhiltrumLength, 40.f,
       [](const LandmarkList& P) {
         const LipCurves c = lipCurves(P);
         return std::vector<Task>{{-20.f, c.noseBase, c.upperInner}};
       }},
      {"applyNoseSize", &FaceBeautyProcess::applyNoseSize, 40.f, noseSizeTasks},
      {"applyNoseWings", &FaceBeautyProcess::applyNoseWings, 40.f, noseWingsTasks},
      {"applyNoseRoot", &FaceBeautyProcess::applyNoseRoot, 40.f, noseRootTasks},
      {"applyNoseBridge", &FaceBeautyProcess::applyNoseBridge, 40.f, noseBridgeTasks},
      {"applyNoseTip", &FaceBeautyProcess::applyNoseTip, 40.f, noseTipTasks},
  };
  return cases;
}

class CurveFormula : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveFormula, EverySampleOfEveryCurveFollowsItsControlPoints) {
  const LandmarkList P = pelmar::test::syntheticFrontalFace(1);
  FaceBeautyProcess engine;
  ASSERT_TRUE(engine.setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(1))));
  ASSERT_TRUE(engine.setLandmarks(P));
  CurveRecorder rec;
  cv::Mat out;
  LandmarkList outPts;
  ASSERT_TRUE((engine.*GetParam().op)(out, outPts, GetParam().x));
  const std::vector<Task> want = GetParam().tasks(P);
  const std::vector<Call>& got = rec.calls();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_FLOAT_EQ(got[i].strength, want[i].strength);
    const bool valueIsX = !got[i].col;
    EXPECT_EQ(got[i].col, want[i].starts.kind == CurveKind::SplineX) << "worker kind";
    {
      SCOPED_TRACE("starts");
      expectCurveSamples(got[i].starts, want[i].starts, valueIsX);
    }
    SCOPED_TRACE("ends");
    expectCurveSamples(got[i].ends, want[i].ends, valueIsX);
  }
}

INSTANTIATE_TEST_SUITE_P(Frontal, CurveFormula, ::testing::ValuesIn(curveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The eye opening's arch over each upper lid and its lower curve through the eye, every column:
// spans from 2.2 fifths of the eye's width beyond the outer corner to 0.6 fifths beyond the inner
// one, the arch through two upper-lid points lifted by three tenths of the brow-to-lid height.
TEST(EyeOpeningCurves, EveryColumnOfBothEyes) {
  const LandmarkList P = pelmar::test::syntheticFrontalFace(1);
  const cv::Size size = pelmar::test::syntheticFaceSize(1);
  FaceBeautyProcess engine;
  ASSERT_TRUE(engine.setImage(pelmar::test::texturedPicture(size)));
  ASSERT_TRUE(engine.setLandmarks(P));
  ASSERT_TRUE(engine.setSegMask(pelmar::test::eyeLabels(P, size, 6)));
  CurveRecorder rec;
  cv::Mat out, labels;
  LandmarkList outPts;
  ASSERT_TRUE(engine.openEyesForDoubleEyelid(out, labels, outPts));
  const double wL = f((P[70].x - P[66].x) / 5), wR = f((P[79].x - P[75].x) / 5);
  const double hL = f((P[72].y - P[40].y) / 10), hR = f((P[81].y - P[48].y) / 10);
  const double sL = P[66].x - 2.2 * wL, eL = P[70].x + 0.6 * wL;
  const double sR = P[75].x - 0.6 * wR, eR = P[79].x + 2.2 * wR;
  const Curve want[2][2] = {
      {splineX({{sL, P[66].y}, up(P[67], 3 * hL), up(P[68], 3 * hL), {eL, P[70].y}},
               {{sL - 1, P[66].y + 1}, {eL + 1, P[70].y + 2}}),
       splineX({{sL, P[66].y}, P[66], mid(P[72], P[104]), {eL, P[70].y}},
               {{sL - 1, P[66].y}, {eL + 1, P[70].y}})},
      {splineX({{sR, P[75].y}, up(P[77], 3 * hR), up(P[78], 3 * hR), {eR, P[79].y}},
               {{sR - 1, P[75].y + 2}, {eR + 1, P[79].y + 1}}),
       splineX({{sR, P[75].y}, P[79], mid(P[81], P[105]), {eR, P[79].y}},
               {{sR - 1, P[75].y}, {eR + 1, P[79].y}})},
  };
  const std::vector<Call>& got = rec.calls();
  ASSERT_EQ(got.size(), 2u);
  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
    EXPECT_TRUE(got[eye].col);
    {
      SCOPED_TRACE("arch");
      expectCurveSamples(got[eye].starts, want[eye][0], false);
    }
    SCOPED_TRACE("lower curve");
    expectCurveSamples(got[eye].ends, want[eye][1], false);
  }
}

// The reference evaluations themselves: through their control points, symmetric where the
// controls are, and the worked straight-segment samples.
TEST(ReferenceCurves, PassThroughTheirControlPointsWithTheGivenEndSlopes) {
  const Pts ref = referenceSplineY({{0, 0}, {10, 10}, {0, 20}}, {{0, -1}, {0, 21}});
  ASSERT_EQ(ref.size(), 21u);
  EXPECT_EQ(ref[0].x, 0);
  EXPECT_EQ(ref[10].x, 10);
  EXPECT_EQ(ref[20].x, 0);
  // Symmetric about row 10, level at the ends: a slow start.
  for (int k = 1; k < 10; ++k) EXPECT_EQ(ref[k].x, ref[20 - k].x) << k;
  EXPECT_LE(ref[1].x, 1);
  // Linear: (0, 0) to (10, 4), x = 0, 2, 5, 7, 10.
  const Pts lin = referenceLinearY({{0, 0}, {10, 4}});
  ASSERT_EQ(lin.size(), 5u);
  const double want[] = {0, 2, 5, 7, 10};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(lin[k].x, want[k]) << k;
}

}  // namespace
