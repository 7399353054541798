// Side-face engine operations: the profile points and every side reshaping warp, on synthetic
// profiles facing both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "LogCapture.h"
#include "SyntheticProfile.h"
#include "WorkerLog.h"

using pelmar::test::WorkerCall;
using pelmar::test::WorkerLog;
using Op = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);

namespace {

// Pairs a member function pointer with its name, because a pointer prints nothing useful when a
// check inside a loop fails.
struct NamedOp {
  const char* name;
  Op op;
};

// The list is built on the first call and then shared by reference. An operation added here is
// picked up by the zero test, the warp test and the limit tests, so it must meet all of their
// rules.
const std::vector<NamedOp>& sideOps() {
  static const std::vector<NamedOp> ops = {
      {"applySideChinLength", &FaceBeautyProcess::applySideChinLength},
      {"applySideChinTilt", &FaceBeautyProcess::applySideChinTilt},
      {"applySideForehead", &FaceBeautyProcess::applySideForehead},
      {"applySideJawline", &FaceBeautyProcess::applySideJawline},
      {"applySideStraightNose", &FaceBeautyProcess::applySideStraightNose},
      {"applySideHookedNose", &FaceBeautyProcess::applySideHookedNose},
      {"applySideNoseHump", &FaceBeautyProcess::applySideNoseHump},
      {"applySideColumella", &FaceBeautyProcess::applySideColumella},
      {"applySideNoseHeight", &FaceBeautyProcess::applySideNoseHeight},
      {"applySideNoseWings", &FaceBeautyProcess::applySideNoseWings}};
  return ops;
}

// Size and type are compared first because comparing matrices of different shape would throw. The
// mask from a != b has as many channels as the pictures, and countNonZero takes only one, hence
// the reshape. One differing channel value is enough to return false.
bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         cv::countNonZero(cv::Mat(a != b).reshape(1)) == 0;
}

// The parameter is the face direction the profile is built for, 0 or 2. Tests use it to choose
// mirrored landmarks and to flip the expected signs.
class SideFace : public ::testing::TestWithParam<int> {
 protected:
  // base is read after buildProfile, so it holds the 134 input landmarks plus the two profile
  // points. A failed ASSERT here keeps the test body from running on a half-prepared engine.
  void SetUp() override {
    s = pelmar::test::syntheticProfile(GetParam());
    e.setImage(s.picture);
    e.setLandmarks(s.points);
    ASSERT_EQ(e.getFaceDirection(), GetParam());
    ASSERT_TRUE(e.buildProfile(s.silhouette));
    e.getLandmarks(base);
  }
  pelmar::test::SyntheticProfile s;
  FaceBeautyProcess e;
  LandmarkList base;
};

TEST_P(SideFace, BuildProfileAppendsNoseTipAndChin) {
  ASSERT_EQ(base.size(), 136u);
  for (size_t i = 0; i < 134; ++i) EXPECT_EQ(base[i], s.points[i]) << i;
  // The nose tip sticks out furthest toward the face's front between rows P52 and P60.
  int best = GetParam() == 2 ? -1 : 1 << 20;
  // front[r] is the front edge column of row r. Direction 2 takes the largest and direction 0 the
  // smallest; the start values -1 and 1 << 20 lose to any real column, so the first row replaces
  // them.
  for (int r = static_cast<int>(s.points[52].y); r <= s.points[60].y; ++r) {
    best = GetParam() == 2 ? std::max(best, s.front[r]) : std::min(best, s.front[r]);
  }
  EXPECT_NEAR(base[134].x, best, 2.5) << "the smoothing rounds the tip off a little";
  EXPECT_NEAR(base[134].y, s.points[54].y, 4);
  // The chin's row comes straight from P16 and is compared exactly, with the expected value
  // narrowed to float to match the stored one. Its column is read from the contour and needs a
  // tolerance.
  EXPECT_EQ(base[135].y, static_cast<float>(s.points[16].y));
  EXPECT_NEAR(base[135].x, s.front[static_cast<int>(s.points[16].y)], 1.5);
  cv::Point2d a, b;
  ASSERT_TRUE(e.getELinePoints(a, b));
  EXPECT_EQ(a, base[134]);
  EXPECT_EQ(b, base[135]);
  // Every call appends again.
  ASSERT_TRUE(e.buildProfile(s.silhouette));
  LandmarkList twice;
  e.getLandmarks(twice);
  // 136 + 2 = 138: a second build adds a new pair and does not replace the first one.
  EXPECT_EQ(twice.size(), 138u);
}

// Zero strength must still succeed and fill both outputs. The picture is compared value by value,
// so even a resampling that moved nothing but rounded differently would fail.
TEST_P(SideFace, ZeroIsTheBaseForEveryOperation) {
  for (const NamedOp& op : sideOps()) {
    cv::Mat out;
    LandmarkList pts;
    // The outer parentheses are required: a call binds tighter than .*, so without them the
    // pointer itself would be called.
    EXPECT_TRUE((e.*op.op)(out, pts, 0.f)) << op.name;
    EXPECT_TRUE(same(out, s.picture)) << op.name;
    EXPECT_EQ(pts, base) << op.name;
  }
}

// Results go to the caller's out and pts, while the engine keeps its own landmarks. Each operation
// therefore starts from the same base, and the order of the loop does not matter.
TEST_P(SideFace, EveryOperationWarpsAndKeepsAllPoints) {
  for (const NamedOp& op : sideOps()) {
    for (float x : {60.f, -60.f}) {
      cv::Mat out;
      LandmarkList pts;
      EXPECT_TRUE((e.*op.op)(out, pts, x)) << op.name << " " << x;
      ASSERT_EQ(pts.size(), 136u) << op.name;
      EXPECT_FALSE(same(out, s.picture)) << op.name << " " << x << " changed nothing";
      LandmarkList again;
      e.getLandmarks(again);
      EXPECT_EQ(again, base) << "the base never changes";
    }
  }
}

TEST_P(SideFace, ChinLengthMovesASixthOfTheDistanceFromTheJaw) {
  const cv::Point2d C = base[135];
  // P8 and P24 lie eight places either side of P16 in the numbering, so each direction uses the
  // mirrored outline point.
  const cv::Point2d A = GetParam() == 2 ? base[8] : base[24];
  for (float x : {60.f, -60.f}) {
    // The log is created inside the loop, before the operation, so each sign starts with an empty
    // record and exactly one call is expected.
    WorkerLog log;
    cv::Mat out;
    LandmarkList pts;
    ASSERT_TRUE(e.applySideChinLength(out, pts, x));
    const std::vector<WorkerCall> calls = log.calls();
    ASSERT_EQ(calls.size(), 1u);
    const WorkerCall& c = calls[0];
    EXPECT_EQ(c.kind, WorkerCall::ShiftLandmarks);
    // 0.7 * 60 = 42 for both signs of x. The strength stays positive, and the sign shows only in
    // the side on which the end point lies.
    EXPECT_FLOAT_EQ(c.strength, 42.f);
    EXPECT_EQ(c.points, 136u);
    EXPECT_NEAR(c.start.x, C.x, 1e-3);
    EXPECT_NEAR(c.start.y, C.y, 1e-3);
    const cv::Point2d expected = (x > 0 ? 1.0 : -1.0) * (C - A) / 6.0;
    EXPECT_NEAR(c.end.x - c.start.x, expected.x, 1e-3);
    EXPECT_NEAR(c.end.y - c.start.y, expected.y, 1e-3);
    EXPECT_NEAR(c.radius, 0.8 * cv::norm(C - base[93]), 1e-3);
  }
}

TEST_P(SideFace, ChinTiltTurnsAtRightAngles) {
  WorkerLog log;
  cv::Mat out;
  LandmarkList pts;
  ASSERT_TRUE(e.applySideChinTilt(out, pts, 30.f));
  ASSERT_EQ(log.calls().size(), 1u);
  const WorkerCall c = log.calls()[0];
  // The pivot is midway between P60 and an outline point seven places from P16: P9 for direction
  // 2, P23 for direction 0.
  const cv::Point2d M = (base[60] + (GetParam() == 2 ? base[9] : base[23])) / 2.0;
  const cv::Point2d d = base[135] - M;
  const cv::Point2d offset(c.end.x - c.start.x, c.end.y - c.start.y);
  // A dot product of zero means a right angle. The tolerance grows with the squared length of d,
  // so it limits the angle and not a pixel distance.
  EXPECT_NEAR(offset.dot(d), 0, 1e-2 * cv::norm(d) * cv::norm(d));
  EXPECT_NEAR(cv::norm(offset), 0.5 * cv::norm(d), 1e-3 * cv::norm(d));
  // x > 0: rightward becomes upward (a quarter turn counter-clockwise on the picture).
  EXPECT_NEAR(offset.x, 0.5 * d.y, 1e-2);
  // For example d = (10, 0) gives the offset (0, -5), which points up because y grows downward in
  // the picture.
  EXPECT_NEAR(offset.y, -0.5 * d.x, 1e-2);
  EXPECT_FLOAT_EQ(c.strength, 21.f);
}

TEST_P(SideFace, NoseScalingHandsCurvesAndStrengthsByDirection) {
  const bool right = GetParam() == 2;
  struct Case {
    Op op;
    float x;
    float rowStrength;  // the scaling call's strength
  };
  // Both strengths have the size 50 / 5 = 10. Height and wings take opposite signs, and both signs
  // flip with the face direction.
  const std::vector<Case> cases = {
      {&FaceBeautyProcess::applySideNoseHeight, 50, right ? 10.f : -10.f},
      {&FaceBeautyProcess::applySideNoseWings, 50, right ? -10.f : 10.f}};
  for (const Case& k : cases) {
    WorkerLog log;
    cv::Mat out;
    LandmarkList pts;
    ASSERT_TRUE((e.*k.op)(out, pts, k.x));
    ASSERT_EQ(log.calls().size(), 1u);
    const WorkerCall c = log.calls()[0];
    EXPECT_EQ(c.kind, WorkerCall::Row);
    EXPECT_FLOAT_EQ(c.strength, k.rowStrength);
    // The start curve is the one at smaller x on the tip's row.
    ASSERT_FALSE(c.starts.empty());
    ASSERT_EQ(c.starts.size(), c.ends.size());
    const size_t mid = c.starts.size() / 2;
    // The curve order is the same for both directions, so the direction is carried by the sign of
    // the strength and not by swapping the curves.
    EXPECT_LT(c.starts[mid].x, c.ends[mid].x);
  }
  WorkerLog log;
  cv::Mat out;
  LandmarkList pts;
  ASSERT_TRUE(e.applySideHookedNose(out, pts, 40));
  const std::vector<WorkerCall> calls = log.calls();
  // One operation makes two worker calls in a fixed order: a column scaling at -0.5 * 40 = -20,
  // then a landmark shift at x itself. Neither value depends on the direction.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, WorkerCall::Col);
  EXPECT_FLOAT_EQ(calls[0].strength, -20.f);
  EXPECT_EQ(calls[1].kind, WorkerCall::ShiftLandmarks);
  EXPECT_FLOAT_EQ(calls[1].strength, 40.f);
  EXPECT_EQ(pts.size(), 136u);
}

TEST_P(SideFace, ColumellaPushesTowardTheFront) {
  WorkerLog log;
  cv::Mat out;
  LandmarkList pts;
  ASSERT_TRUE(e.applySideColumella(out, pts, 50));
  ASSERT_EQ(log.calls().size(), 1u);
  const WorkerCall c = log.calls()[0];
  EXPECT_FLOAT_EQ(c.strength, 50.f) << "the strength is x itself";
  if (GetParam() == 2) {
    EXPECT_GT(c.end.x, c.start.x);
  } else {
    EXPECT_LT(c.end.x, c.start.x);
  }
  EXPECT_EQ(c.end.y, c.start.y);
}

// Each TEST_P above runs once per value. Direction 1, the frontal face, has different rules and is
// tested separately below.
INSTANTIATE_TEST_SUITE_P(BothDirections, SideFace, ::testing::Values(0, 2));

// The side warps worked out by hand on the profile facing larger x, with a silhouette whose
// front edge is the column 300 on every row: the contour is 300 everywhere, so the nose tip is
// (300, P60.y = 286) (the later row of the tie) and the chin (300, P16.y = 380). Turned
// landmarks used: P8 (149.7918, 327.2792), P9 (162.1531, 339.1419), P10 (175.5531, 349.6645),
// P16 (270, 380), P60 (278, 286), P93 (284, 337), P119.y = 80.1760, P35.y = P44.y = 169.
TEST(SideFaceFormulas, WarpsOnAStraightFrontEdge) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2);
  cv::Mat silhouette = cv::Mat::zeros(s.silhouette.size(), CV_8UC1);
  // The end of colRange is exclusive, so columns 20 to 300 are filled and the last white column is
  // 300.
  silhouette.colRange(20, 301).setTo(255);
  FaceBeautyProcess e;
  e.setImage(s.picture);
  e.setLandmarks(s.points);
  ASSERT_EQ(e.getFaceDirection(), 2);
  ASSERT_TRUE(e.buildProfile(silhouette));
  LandmarkList p;
  e.getLandmarks(p);
  ASSERT_EQ(p.size(), 136u);
  // Exact comparison works here because smoothing leaves a straight contour unchanged; there is no
  // tip to round off.
  EXPECT_EQ(p[134], cv::Point2d(300, 286));
  EXPECT_EQ(p[135], cv::Point2d(300, 380));

  struct Case {
    const char* name;
    Op op;
    float x;
    cv::Point2f start, end;
    float radius, strength;
  };
  // The forehead strength is 0.5 * 40 = 20 and the jawline strength is x itself. The paired rows
  // mirror about the start: for chin length the end columns 325.0347 and 274.9653 add up to 600 =
  // 2 * 300.
  const Case cases[] = {
      // C + (C - P8) / 6; radius 0.8 |C - P93| = 0.8 * hypot(16, 43); strength 0.7 * 60
      {"chin length",
       &FaceBeautyProcess::applySideChinLength,
       60,
       {300, 380},
       {325.0347f, 388.7868f},
       36.7042f,
       42},
      // M = (P60 + P9) / 2 = (220.0766, 312.5709); C + 0.5 (dy, -dx) with (dx, dy) = C - M
      {"chin tilt",
       &FaceBeautyProcess::applySideChinTilt,
       30,
       {300, 380},
       {333.7145f, 340.0383f},
       36.7042f,
       21},
      // A = (300, 80.1760), B = (300, 169): centre (300, (2 * 169 + 3 * 80.1760) / 5),
      // r = 1.1 * 88.8240 / 2, shifted r / 4 toward larger x
      {"forehead",
       &FaceBeautyProcess::applySideForehead,
       40,
       {300, 115.7056f},
       {312.2133f, 115.7056f},
       48.8532f,
       20},
      // c = |P16.x - P10.x| = 94.4469, e = -1.7 c: (P10.x + e, P16.y + e)
      {"jawline",
       &FaceBeautyProcess::applySideJawline,
       40,
       {175.5531f, 380},
       {14.9933f, 219.4402f},
       94.4469f,
       40},
      // The other sign: each shift reversed about the same start, with the same strength.
      {"chin length, x < 0",
       &FaceBeautyProcess::applySideChinLength,
       -60,
       {300, 380},
       {274.9653f, 371.2132f},
       36.7042f,
       42},
      {"chin tilt, x < 0",
       &FaceBeautyProcess::applySideChinTilt,
       -30,
       {300, 380},
       {266.2855f, 419.9617f},
       36.7042f,
       21},
      {"forehead, x < 0",
       &FaceBeautyProcess::applySideForehead,
       -40,
       {300, 115.7056f},
       {287.7867f, 115.7056f},
       48.8532f,
       20},
      // e = +1.7 c: down and toward the front
      {"jawline, x < 0",
       &FaceBeautyProcess::applySideJawline,
       -40,
       {175.5531f, 380},
       {336.1128f, 540.5597f},
       94.4469f,
       40},
  };
  for (const Case& c : cases) {
    // The checks below print no case name, so the trace adds it to any failure in this pass.
    SCOPED_TRACE(c.name);
    WorkerLog log;
    cv::Mat out;
    LandmarkList pts;
    ASSERT_TRUE((e.*c.op)(out, pts, c.x));
    const std::vector<WorkerCall> calls = log.calls();
    ASSERT_EQ(calls.size(), 1u);
    const WorkerCall& w = calls[0];
    EXPECT_EQ(w.kind, WorkerCall::ShiftLandmarks);
    // The expected values were worked out from coordinates rounded to four decimals, so they are
    // compared with a small tolerance.
    EXPECT_NEAR(w.start.x, c.start.x, 2e-3);
    EXPECT_NEAR(w.start.y, c.start.y, 2e-3);
    EXPECT_NEAR(w.end.x, c.end.x, 2e-3);
    EXPECT_NEAR(w.end.y, c.end.y, 2e-3);
    EXPECT_NEAR(w.radius, c.radius, 2e-3);
    EXPECT_FLOAT_EQ(w.strength, c.strength);
  }
}

TEST(SideFaceFrontal, OtherDirectionsFollowTheirOwnRules) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2);
  FaceBeautyProcess e;
  e.setImage(s.picture);
  e.setLandmarks(pelmar::test::syntheticFrontalFace());
  ASSERT_EQ(e.getFaceDirection(), 1);
  // The build reports success on a frontal face although it adds no points, so its result alone
  // does not tell whether a profile exists.
  ASSERT_TRUE(e.buildProfile(s.silhouette));
  LandmarkList base;
  e.getLandmarks(base);
  EXPECT_EQ(base.size(), 134u) << "a frontal face gets no profile points";

  // The return value and the warp are separate expectations, because the jawline succeeds without
  // running any warp.
  struct Case {
    Op op;
    bool result;
    bool warps;
  };
  const std::vector<Case> cases = {{&FaceBeautyProcess::applySideForehead, false, false},
                                   {&FaceBeautyProcess::applySideJawline, true, false},
                                   {&FaceBeautyProcess::applySideNoseHump, false, false},
                                   {&FaceBeautyProcess::applySideStraightNose, false, false},
                                   {&FaceBeautyProcess::applySideColumella, true, true}};
  for (const Case& c : cases) {
    WorkerLog log;
    cv::Mat out;
    LandmarkList pts;
    EXPECT_EQ((e.*c.op)(out, pts, 50), c.result);
    EXPECT_EQ(!log.calls().empty(), c.warps);
    // Even an operation that returns false must hand back the unchanged picture and landmarks, so
    // callers can use the outputs in either case.
    if (!c.warps) {
      EXPECT_TRUE(same(out, s.picture));
      EXPECT_EQ(pts, base);
    }
  }
  // Columella on direction 1 moves toward larger x.
  WorkerLog log;
  cv::Mat out;
  LandmarkList pts;
  e.applySideColumella(out, pts, 50);
  ASSERT_EQ(log.calls().size(), 1u);
  EXPECT_GT(log.calls()[0].end.x, log.calls()[0].start.x);
  // Chin operations run a warp whose end equals its start.
  log.clear();
  ASSERT_TRUE(e.applySideChinLength(out, pts, 50));
  // The log already held the columella warp. Without the clear the count would be 2 and index 0
  // would be the wrong call.
  ASSERT_EQ(log.calls().size(), 1u);
  EXPECT_EQ(log.calls()[0].end, log.calls()[0].start);
  EXPECT_TRUE(same(out, s.picture));
}

TEST(SideFaceLimits, DegenerateLandmarksAndMissingStateNeverCrash) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2);
  std::vector<LandmarkList> sets;
  // Apart from P0, every landmark is the same point, so distances between them are zero and so are
  // radii or offsets built from them.
  LandmarkList equal(134, cv::Point2d(200, 200));
  equal[0] = {100, 200};  // P32 on P51's column: direction 2
  sets.push_back(equal);
  LandmarkList line(134);
  for (int i = 0; i < 134; ++i) line[i] = {100.0 + i, 50.0 + 2 * i};  // all collinear
  // P32 moves to x = 151 but keeps its own y = 114, so it alone leaves the line.
  line[32].x = line[51].x;
  sets.push_back(line);
  LandmarkList outside = s.points;
  // These points include P52 and P60, whose rows bound the nose tip search, and P16, which gives
  // the chin's row, so the lookups are driven off the picture.
  for (int i : {51, 52, 53, 54, 60, 87, 16}) outside[i] = {-500, 9000};
  sets.push_back(outside);
  for (const LandmarkList& p : sets) {
    FaceBeautyProcess e;
    e.setImage(s.picture);
    e.setLandmarks(p);
    // The results of this call, the build and the operations are ignored, since a refusal is
    // allowed here. What must hold is that nothing crashes and out still has the picture's size.
    e.getFaceDirection();
    e.buildProfile(s.silhouette);
    for (const NamedOp& op : sideOps()) {
      for (float x : {99.f, -99.f, 1.f}) {
        cv::Mat out;
        LandmarkList pts;
        (e.*op.op)(out, pts, x);
        EXPECT_EQ(out.size(), s.picture.size()) << op.name;
      }
    }
  }
  // Without a profile table (no buildProfile) the lookups give x = 0 and nothing breaks.
  FaceBeautyProcess noProfile;
  noProfile.setImage(s.picture);
  noProfile.setLandmarks(s.points);
  noProfile.getFaceDirection();
  for (const NamedOp& op : sideOps()) {
    cv::Mat out;
    LandmarkList pts;
    (noProfile.*op.op)(out, pts, 40.f);
    // The operations return as many points as the engine holds and do not add the missing profile
    // pair themselves.
    EXPECT_EQ(pts.size(), 134u);
  }
  // No analysed face: every operation refuses.
  FaceBeautyProcess empty;
  pelmar::test::LogCapture capture;
  for (const NamedOp& op : sideOps()) {
    cv::Mat out;
    LandmarkList pts;
    EXPECT_FALSE((empty.*op.op)(out, pts, 40.f)) << op.name;
  }
  EXPECT_FALSE(empty.buildProfile(s.silhouette));
  FaceBeautyProcess wrong;
  wrong.setImage(s.picture);
  wrong.setLandmarks(s.points);
  // This matrix differs from the picture in both size and type, so the check does not show which
  // of the two is refused.
  EXPECT_FALSE(wrong.buildProfile(cv::Mat(10, 10, CV_32F)));
}

}  // namespace
