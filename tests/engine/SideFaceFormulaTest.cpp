// The side-face warps worked out for both facing directions from the same rules: on a profile
// whose front edge is one straight column (300 facing larger x, 99 facing smaller x, the mirror
// image), every operation's worker call is computed here from the landmarks, the contour and the
// direction's choices (anchor points, signs of the shifts, which curve starts a scaling), so a
// rule kept for one direction only fails on the other. Then the straight nose's stretch rule on
// both sides of its bound: the stretch between the sign changes replaces the chord only when it
// covers more than half of the chord's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "FaceBeautyProcess.h"
#include "ReferenceCurves.h"
#include "SyntheticProfile.h"
#include "WorkerLog.h"

using pelmar::test::Pts;
using pelmar::test::WorkerCall;
using pelmar::test::WorkerLog;
using Op = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);

namespace {

double dist(const cv::Point2d& a, const cv::Point2d& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The circle through three points (double precision).
bool circle3(cv::Point2d p1, cv::Point2d p2, cv::Point2d p3, cv::Point2d& c, double& r) {
  const double g = (p1.x - p3.x) * (p1.y - p2.y) - (p1.y - p3.y) * (p1.x - p2.x);
  if (std::fabs(g) < 1e-5) return false;
  const double h = ((p1.y * p1.y - p2.y * p2.y) + (p1.x * p1.x - p2.x * p2.x)) / 2;
  const double l = ((p1.y * p1.y - p3.y * p3.y) + (p1.x * p1.x - p3.x * p3.x)) / 2;
  c = {-(h * (p1.y - p3.y) - l * (p1.y - p2.y)) / g, -(l * (p1.x - p2.x) - h * (p1.x - p3.x)) / g};
  r = dist(p1, c);
  return true;
}

// A point L / 4 below the chord's middle and g L / 4 toward the back of the face.
cv::Point2d innerPoint(cv::Point2d A, cv::Point2d B, int direction) {
  const cv::Point2d m = (A + B) * 0.5;
  const double L = dist(A, B), g = std::fabs((A.y - B.y) / (A.x - B.x));
  return {direction == 2 ? m.x - g * L / 4 : m.x + g * L / 4, m.y + L / 4};
}

struct Shift {
  cv::Point2d start, end;
  double radius;
  float strength;
};

struct Scale {
  bool col;
  float strength;
  Pts starts, ends;  // reference samples
};

struct Want {
  bool result = true;
  std::vector<Scale> scales;  // before the shift
  bool shift = false;
  Shift s{};
};

// The engine on a profile of `direction` whose front edge is the column F on every row.
struct StraightProfile {
  int direction;
  double F;
  FaceBeautyProcess e;
  LandmarkList P;
  explicit StraightProfile(int d) : direction(d), F(d == 2 ? 300 : 99) {
    const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(d);
    cv::Mat silhouette = cv::Mat::zeros(s.silhouette.size(), CV_8UC1);
    if (d == 2)
      silhouette.colRange(20, 301).setTo(255);
    else
      silhouette.colRange(99, 380).setTo(255);
    e.setImage(s.picture);
    e.setLandmarks(s.points);
    direction = e.getFaceDirection();
    e.buildProfile(silhouette);
    e.getLandmarks(P);
  }
  cv::Point2d at(double row) const { return {F, row}; }
};

// Every side operation's worker calls for slider value x, from the rules of each direction.
Want expected(const StraightProfile& t, const std::string& op, float x) {
  const LandmarkList& P = t.P;
  const int d = t.direction;
  const double sg = x > 0 ? 1 : -1;
  const cv::Point2d C = P.back();
  // The tip: the contour point furthest toward the front between P53's and P87's rows, the
  // earlier row on a tie; here every row ties, so P53's row.
  const cv::Point2d T = t.at(P[53].y);
  Want w;
  if (op == "chin length") {
    const cv::Point2d A = d == 2 ? P[8] : P[24];
    w.shift = true;
    w.s = {C, C + sg * (C - A) / 6, 0.8 * dist(C, P[93]), std::fabs(0.7f * x)};
  } else if (op == "chin tilt") {
    const cv::Point2d M = d == 2 ? (P[60] + P[9]) / 2 : (P[60] + P[23]) / 2;
    const cv::Point2d v = C - M;
    w.shift = true;
    w.s = {C, C + sg * 0.5 * cv::Point2d(v.y, -v.x), 0.8 * dist(C, P[93]), std::fabs(0.7f * x)};
  } else if (op == "forehead") {
    const cv::Point2d A = t.at(P[119].y), B = t.at((P[35].y + P[44].y) / 2);
    const cv::Point2d c((A.x + B.x) / 2, (2 * B.y + 3 * A.y) / 5);
    const double r = 1.1 * (dist(A, B) / 2);
    w.shift = true;
    w.s = {c, c + cv::Point2d((d == 2 ? 1 : -1) * sg * r / 4, 0), r, std::fabs(0.5f * x)};
  } else if (op == "jawline") {
    const double ax = d == 0 ? P[22].x : P[10].x;
    const double c = d == 0 ? std::fabs(P[22].x - P[16].x) : std::fabs(P[16].x - P[10].x);
    const double e = -1.7 * c * sg;
    const cv::Point2d start(ax, P[16].y);
    w.shift = true;
    w.s = {start, d == 2 ? start + cv::Point2d(e, e) : start + cv::Point2d(-e, e), c, std::fabs(x)};
  } else if (op == "columella") {
    const double r = 0.23 * std::fabs(T.y - P[52].y);
    w.shift = true;
    w.s = {T, {d == 0 ? T.x - 0.6 * r : T.x + 0.6 * r, T.y}, r, x};
  } else if (op == "hooked nose") {
    const cv::Point2d M = d == 2 ? (T + P[58]) / 2 : (T + P[62]) / 2;
    // q, its multiples and the lens height in single precision, as the operation forms them.
    const float q = float((T.x - M.x) / 4), wd = 4 * q, h = 3 * std::fabs(q);
    const double xl = std::min(M.x - wd, M.x + wd), xr = std::max(M.x - wd, M.x + wd);
    w.scales.push_back(
        {true, -x / 2,
         pelmar::test::referenceSplineXRaw({{M.x - wd, M.y}, {M.x, M.y - h}, {M.x + wd, M.y}},
                                           {{xl - 1, M.y + 1}, {xr + 1, M.y + 1}}),
         pelmar::test::referenceSplineXRaw({{M.x - wd, M.y}, {M.x, M.y + h}, {M.x + wd, M.y}},
                                           {{xl - 1, M.y - 1}, {xr + 1, M.y - 1}})});
    const float G = 6 * std::fabs(q);
    const cv::Point2d off = sg * cv::Point2d(d == 2 ? 0.4 * G : -0.4 * G, 0.8 * G);
    const cv::Point2d start(T.x, M.y);
    w.shift = true;
    w.s = {start, start + off, G, std::fabs(x)};
  } else if (op == "nose height" || op == "nose wings") {
    const bool height = op == "nose height";
    const cv::Point2d U = t.at(height ? P[51].y : P[53].y), D = t.at((P[60].y + P[87].y) / 2);
    const double wi = d == 2 ? P[57].x : P[63].x;
    const Pts ex = {{U.x, U.y - 1}, {D.x, D.y + 1}};
    Pts a, b;
    if (height) {
      a = pelmar::test::referenceSplineYRaw({U, {wi, T.y}, D}, ex);
      b = pelmar::test::referenceSplineYRaw({U, {2 * T.x - wi, T.y}, D}, ex);
    } else {
      a = pelmar::test::referenceSplineYRaw({U, {wi - (T.x - wi) / 2, T.y}, D}, ex);
      b = pelmar::test::referenceSplineYRaw({U, T, D}, ex);
    }
    const float s = height ? x / 5 : -x / 5;
    w.scales.push_back(d == 2 ? Scale{false, s, a, b} : Scale{false, -s, b, a});
  } else if (op == "hump") {
    const cv::Point2d R = t.at(std::max(P[51].y, T.y - (P[54].y - P[51].y)));
    cv::Point2d Q((4 * T.x + R.x) / 5, (4 * T.y + R.y) / 5);
    if (Q.x == R.x) Q.x += 1;
    if (Q.y == R.y) Q.y += 1;
    cv::Point2d c;
    double r = -1;
    circle3(R, Q, innerPoint(R, Q, d), c, r);
    w.shift = true;
    w.s = {c, c + cv::Point2d(d == 2 ? r / 4 : -r / 4, -r / 4), r, std::fabs(0.3f * x)};
  } else if (op == "straight nose") {
    // Bridge and tip on one column: the chord R S is vertical, no circle.
    w.result = false;
  }
  return w;
}

const std::vector<std::pair<std::string, Op>>& sideOps() {
  static const std::vector<std::pair<std::string, Op>> ops = {
      {"chin length", &FaceBeautyProcess::applySideChinLength},
      {"chin tilt", &FaceBeautyProcess::applySideChinTilt},
      {"forehead", &FaceBeautyProcess::applySideForehead},
      {"jawline", &FaceBeautyProcess::applySideJawline},
      {"columella", &FaceBeautyProcess::applySideColumella},
      {"hooked nose", &FaceBeautyProcess::applySideHookedNose},
      {"nose height", &FaceBeautyProcess::applySideNoseHeight},
      {"nose wings", &FaceBeautyProcess::applySideNoseWings},
      {"hump", &FaceBeautyProcess::applySideNoseHump},
      {"straight nose", &FaceBeautyProcess::applySideStraightNose},
  };
  return ops;
}

void expectSamples(const fbwarp::PointList& got, const Pts& want, bool valueIsX) {
  ASSERT_EQ(got.size(), want.size());
  int off = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    const double gr = valueIsX ? got[k].y : got[k].x, wr = valueIsX ? want[k].y : want[k].x;
    const double gv = valueIsX ? got[k].x : got[k].y, wv = valueIsX ? want[k].x : want[k].y;
    ASSERT_EQ(gr, wr) << "running coordinate of sample " << k;
    if (!pelmar::test::sampleMatches(gv, wv) && off++ < 5)
      ADD_FAILURE() << "sample " << k << ": value " << gv << ", want " << wv;
  }
}

// Worker arguments come in single precision from single-precision arithmetic.
void expectNear(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, 2e-3 + 2e-5 * std::fabs(want)) << what;
}

class SideFormula : public ::testing::TestWithParam<int> {};

TEST_P(SideFormula, EveryOperationFollowsTheRulesOfItsDirection) {
  StraightProfile t(GetParam());
  ASSERT_EQ(t.direction, GetParam());
  ASSERT_EQ(t.P.size(), 136u);
  // Nose tip: the contour's front-most point between P52's and P60's rows, the later row on a
  // tie; chin: the contour on P16's row.
  EXPECT_EQ(t.P[134], cv::Point2d(t.F, t.P[60].y));
  EXPECT_EQ(t.P[135], cv::Point2d(t.F, t.P[16].y));
  for (const auto& [name, op] : sideOps()) {
    for (float x : {40.f, -40.f}) {
      SCOPED_TRACE(name + " at " + std::to_string(x));
      const Want w = expected(t, name, x);
      WorkerLog log;
      cv::Mat out;
      LandmarkList pts;
      EXPECT_EQ((t.e.*op)(out, pts, x), w.result);
      const std::vector<WorkerCall> calls = log.calls();
      ASSERT_EQ(calls.size(), w.scales.size() + (w.shift ? 1 : 0));
      for (size_t i = 0; i < w.scales.size(); ++i) {
        SCOPED_TRACE("scaling " + std::to_string(i));
        const Scale& s = w.scales[i];
        EXPECT_EQ(calls[i].kind, s.col ? WorkerCall::Col : WorkerCall::Row);
        EXPECT_FLOAT_EQ(calls[i].strength, s.strength);
        {
          SCOPED_TRACE("starts");
          expectSamples(calls[i].starts, s.starts, !s.col);
        }
        SCOPED_TRACE("ends");
        expectSamples(calls[i].ends, s.ends, !s.col);
      }
      if (!w.shift) continue;
      const WorkerCall& c = calls.back();
      EXPECT_EQ(c.kind, WorkerCall::ShiftLandmarks);
      EXPECT_EQ(c.points, 136u);
      expectNear(c.start.x, w.s.start.x, "start x");
      expectNear(c.start.y, w.s.start.y, "start y");
      expectNear(c.end.x, w.s.end.x, "end x");
      expectNear(c.end.y, w.s.end.y, "end y");
      expectNear(c.radius, w.s.radius, "radius");
      EXPECT_FLOAT_EQ(c.strength, w.s.strength);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothDirections, SideFormula, ::testing::Values(0, 2),
                         [](const auto& info) {
                           return info.param == 2 ? std::string("FacingLargerX")
                                                  : std::string("FacingSmallerX");
                         });

// The straight nose's stretch rule at its bound. The bridge leaves R = (280, 200) behind the
// chord, rises two columns per row from row 204 and crosses to the front of the chord between
// rows 205 and 206, then runs level at column L and crosses back behind it; the tip is level at
// 300 from row 235, so S = (300, 239) (the first candidate row, T.y - 11, with T = (300, 250)).
// Distances to R S, times |S - R|: 20 y - 39 x + 6920; the largest lies in the front stretch,
// whose sign changes are row 205 (lower) and the first row behind the chord again (upper):
// - L = 292: back at row 224; (224 - 205) / 39 = 0.487, not above half: the chord stays.
// - L = 293: back at row 226; (226 - 205) / 39 = 0.538: the stretch replaces the chord,
//   R = (282, 205), S = (293, 226).
// Facing smaller x the profile is the mirror image: every column c becomes 399 - c.
struct BoundCase {
  double level;
  cv::Point2d R, S;  // facing larger x
};

class StraightNoseBound : public ::testing::TestWithParam<std::tuple<int, BoundCase>> {};

TEST_P(StraightNoseBound, StretchReplacesTheChordOnlyAboveHalfItsRows) {
  const int d = std::get<0>(GetParam());
  const BoundCase& b = std::get<1>(GetParam());
  const double L = b.level;
  pelmar::test::FrontEdge edge = {{0, 280}, {204, 280}, {210, 292}};
  if (L > 292) edge.push_back({210 + (L - 292), L});
  for (const auto& k : pelmar::test::FrontEdge{{235 - (300 - L), L},
                                               {235, 300},
                                               {262, 300},
                                               {286, 276},
                                               {300, 290},
                                               {306, 290},
                                               {318, 280},
                                               {337, 286},
                                               {380, 272},
                                               {405, 236},
                                               {460, 228}})
    edge.push_back(k);
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(d, 1.0, edge);
  FaceBeautyProcess e;
  ASSERT_TRUE(e.setImage(s.picture));
  ASSERT_TRUE(e.setLandmarks(s.points));
  ASSERT_EQ(e.getFaceDirection(), d);
  ASSERT_TRUE(e.buildProfile(s.silhouette));
  auto mirror = [d](cv::Point2d p) { return d == 2 ? p : cv::Point2d(399 - p.x, p.y); };
  const cv::Point2d R = mirror(b.R), S = mirror(b.S);
  cv::Point2d c;
  double r = -1;
  ASSERT_TRUE(circle3(R, S, innerPoint(R, S, d), c, r));
  for (float x : {40.f, -40.f}) {
    SCOPED_TRACE(x);
    WorkerLog log;
    cv::Mat out;
    LandmarkList pts;
    ASSERT_TRUE(e.applySideStraightNose(out, pts, x));
    const std::vector<WorkerCall> calls = log.calls();
    ASSERT_EQ(calls.size(), 1u);
    const double q = (x > 0 ? 1 : -1) * r / 4;
    const cv::Point2d end = c + cv::Point2d(d == 2 ? q : -q, -q);
    expectNear(calls[0].start.x, c.x, "centre x");
    expectNear(calls[0].start.y, c.y, "centre y");
    expectNear(calls[0].end.x, end.x, "end x");
    expectNear(calls[0].end.y, end.y, "end y");
    expectNear(calls[0].radius, r, "radius");
    EXPECT_FLOAT_EQ(calls[0].strength, 12);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothSidesOfHalf, StraightNoseBound,
    ::testing::Combine(::testing::Values(0, 2),
                       ::testing::Values(BoundCase{292, {280, 200}, {300, 239}},
                                         BoundCase{293, {282, 205}, {293, 226}})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == 2 ? "FacingLargerX" : "FacingSmallerX") +
             (std::get<1>(info.param).level > 292 ? "StretchReplaces" : "ChordStays");
    });

}  // namespace
