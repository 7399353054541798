// Frontal reshaping operations of the engine, table-driven over every operation.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "LogCapture.h"
#include "SyntheticFace.h"

using pelmar::test::LogCapture;
using Op = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);

namespace {

// Checks the reshaping operations by swapping the worker table they call: Recorder notes the
// calls, Jitter delays them and FailingFirst breaks the first one. The table from opCases() feeds
// the fixture tests, the parallel comparison and the guard test, so a new operation is added there
// once. The worker table and the run-in-order switch are set through free functions and outlive a
// test, so small objects set them and reset them in their destructors. A second table object alive
// at the same time would lose its table when the other one ends.
enum class Kind { Circle, Row, Col, Shift, ShiftLandmarks };

// One worker call as the engine handed it over.
struct Call {
  Kind kind;
  float strength;
  cv::Rect region;      // pixels the call may touch
  cv::Point2f shift{};  // translations: end - start
  // Stays 0 for Circle, Row and Col calls, which fill in only the first three members.
  float radius = 0;
};

// Records every worker call, then runs the real worker.
class Recorder {
 public:
  // The wrappers keep a pointer to this object and a reference to the default table, so both must
  // outlive the last worker call. Each wrapper notes its call before it runs the real worker, so
  // under InOrder the list has launch order.
  Recorder() {
    const fbwarp::Workers& real = fbwarp::defaultWorkers();
    table_.circle = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, cv::Point2d ctr,
                                  float r, float s) {
      add({Kind::Circle, s, circleRect(ctr, r)});
      return real.circle(a, b, c, d, ctr, r, s);
    };
    table_.row = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      // The region comes from the same footprint function that the overlap test checks, cut to the
      // size of the second picture.
      add({Kind::Row, s, fbwarp::rowFootprint(st, en, b.size()).bounds()});
      return real.row(a, b, c, d, st, en, s);
    };
    table_.col = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      add({Kind::Col, s, fbwarp::colFootprint(st, en, b.size()).bounds()});
      return real.col(a, b, c, d, st, en, s);
    };
    table_.translate = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, float ax, float ay,
                                     float bx, float by, float r, float s) {
      add({Kind::Shift, s, circleRect({ax, ay}, r), {bx - ax, by - ay}, r});
      return real.translate(a, b, c, d, ax, ay, bx, by, r, s);
    };
    table_.translateLandmarks = [this, &real](cv::Mat a, LandmarkList& pts, float ax, float ay,
                                              float bx, float by, float r, float s) {
      // Has its own kind because this worker moves points in a list and takes a single picture,
      // unlike the other translation.
      add({Kind::ShiftLandmarks, s, circleRect({ax, ay}, r), {bx - ax, by - ay}, r});
      return real.translateLandmarks(a, pts, ax, ay, bx, by, r, s);
    };
    // Installed last, when the table is complete, because the engine may use it from here on.
    fbwarp::setWorkers(&table_);
  }
  // Takes the table out before table_ is destroyed, so no later operation calls through a dead
  // object.
  ~Recorder() { fbwarp::setWorkers(nullptr); }

  // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }

 private:
  // The smallest pixel rectangle around the circle. The second corner of a cv::Rect is exclusive,
  // hence the + 1: centre x = 10.5 with r = 3 gives floor(7.5) = 7 and ceil(13.5) + 1 = 15, so
  // columns 7 to 14.
  static cv::Rect circleRect(cv::Point2d c, double r) {
    return cv::Rect(cv::Point(int(std::floor(c.x - r)), int(std::floor(c.y - r))),
                    cv::Point(int(std::ceil(c.x + r)) + 1, int(std::ceil(c.y + r)) + 1));
  }
  // Tasks may reach this from several threads at once, so the push needs the lock.
  void add(const Call& c) {
    std::lock_guard<std::mutex> lock(m_);
    calls_.push_back(c);
  }
  // Mutable so that the const calls() can lock it.
  mutable std::mutex m_;
  std::vector<Call> calls_;
  fbwarp::Workers table_;
};

// Tasks run one after another in launch order while it lives.
struct InOrder {
  InOrder() { fbwarp::setRunInOrder(true); }
  // Sets the switch to false rather than to its former value, so a nested InOrder would end the
  // outer one early.
  ~InOrder() { fbwarp::setRunInOrder(false); }
};

// Expected sign of a landmark's movement at x = +60 (the opposite at -60).
struct Sign {
  int index;
  char axis;  // 'x' or 'y'
  int sign;   // +1 or -1
};

// A worker call expected at x = 99, in launch order: its kind, strength, and (translations) the
// signs of its shift.
struct Expect {
  Kind kind;
  float strength;
  // A 0 demands no shift at all along that axis. Both signs are read only for the two translation
  // kinds.
  int shiftSignX = 0;
  int shiftSignY = 0;
};

// One operation with its expectations. The signs are checked at x = 60 and -60, the worker calls
// at 99 and -99, and the probes overwrite landmarks before the engine receives them.
struct OpCase {
  const char* name;
  Op op;
  std::vector<Sign> signs;
  std::vector<Expect> at99;
  // Unused forehead points placed inside a band that no role landmark reaches.
  std::vector<std::pair<int, cv::Point2d>> probes = {};
};

constexpr double kScale = 2.5;

// Turns face coordinates at scale 1 into picture pixels: design(194, 240) is (485, 600).
cv::Point2d design(double x, double y) { return {x * kScale, y * kScale}; }

// The table is built on the first call, so it is ready whenever gtest asks for the parameters, and
// later callers share it.
const std::vector<OpCase>& opCases() {
  using K = Kind;
  // The strengths are fixed fractions of x = 99: 12.375 is 0.125 * 99, 19.8 is 0.2 * 99 and 34.65
  // is 0.35 * 99. In these rows a negative Row strength goes with points moving to smaller x and a
  // positive one with points moving to larger x; Col does the same for y. The calls must stand in
  // launch order, because they are compared by index.
  static const std::vector<OpCase> cases = {
      {"applyBigEyes",
       &FaceBeautyProcess::applyBigEyes,
       {{66, 'x', -1}, {70, 'x', +1}, {75, 'x', -1}, {79, 'x', +1}},
       {{K::Circle, 12.375f}, {K::Circle, 12.375f}}},
      {"applyEyeSize",
       &FaceBeautyProcess::applyEyeSize,
       {{66, 'x', -1}, {70, 'x', +1}, {75, 'x', -1}, {79, 'x', +1}},
       {{K::Circle, 12.375f}, {K::Circle, 12.375f}}},
      {"applyEyeLength",
       &FaceBeautyProcess::applyEyeLength,
       {{66, 'x', -1}, {70, 'x', +1}, {75, 'x', -1}, {79, 'x', +1}},
       {{K::Row, -19.8f}, {K::Row, 19.8f}, {K::Row, -19.8f}, {K::Row, 19.8f}}},
      {"applyInnerEyeCorner",
       &FaceBeautyProcess::applyInnerEyeCorner,
       {{70, 'x', +1}, {75, 'x', -1}},
       {{K::Shift, 39.6f, +1, 0}, {K::Shift, 39.6f, -1, 0}}},
      {"applyOuterEyeCorner",
       &FaceBeautyProcess::applyOuterEyeCorner,
       {{66, 'x', -1}, {79, 'x', +1}},
       {{K::Shift, 39.6f, -1, 0}, {K::Shift, 39.6f, +1, 0}}},
      {"applyEyebrowTail",
       &FaceBeautyProcess::applyEyebrowTail,
       {{33, 'y', -1}, {46, 'y', -1}},
       {{K::Shift, 39.6f, 0, -1}, {K::Shift, 39.6f, 0, -1}}},
      {"applyEyebrowWidth",
       &FaceBeautyProcess::applyEyebrowWidth,
       {{35, 'y', -1}, {40, 'y', +1}, {44, 'y', -1}, {48, 'y', +1}},
       {{K::Col, -49.5f}, {K::Col, 49.5f}, {K::Col, -49.5f}, {K::Col, 49.5f}}},
      {"applyTempleReshape",
       &FaceBeautyProcess::applyTempleReshape,
       {{0, 'x', -1}, {133, 'x', -1}, {32, 'x', +1}, {106, 'x', +1}},
       {{K::Shift, 99.f, -1, 0}, {K::Shift, 99.f, +1, 0}}},
      {"applyJawReshape",
       &FaceBeautyProcess::applyJawReshape,
       {{9, 'x', +1}, {23, 'x', -1}},
       {{K::Row, 34.65f}, {K::Row, -34.65f}}},
      {"applyFaceSlimming",
       &FaceBeautyProcess::applyFaceSlimming,
       {{6, 'x', +1}, {9, 'x', +1}, {23, 'x', -1}, {26, 'x', -1}},
       {{K::Row, 24.75f}, {K::Row, -24.75f}}},
      {"applyChinLength",
       &FaceBeautyProcess::applyChinLength,
       {{16, 'y', -1}},
       {{K::ShiftLandmarks, 99.f, 0, -1}}},
      {"applyLipPlump",
       &FaceBeautyProcess::applyLipPlump,
       {{87, 'y', -1}, {93, 'y', +1}},
       {{K::Col, -49.5f}, {K::Col, 49.5f}}},
      {"applyUpperLipPlump",
       &FaceBeautyProcess::applyUpperLipPlump,
       {{87, 'y', -1}},
       {{K::Col, -49.5f}}},
      {"applyLowerLipPlump",
       &FaceBeautyProcess::applyLowerLipPlump,
       {{93, 'y', +1}},
       {{K::Col, 49.5f}}},
      {"applyMLip",
       &FaceBeautyProcess::applyMLip,
       {{86, 'y', -1}, {88, 'y', -1}},
       {{K::Col, -49.5f}}},
      {"applySmileLip",
       &FaceBeautyProcess::applySmileLip,
       {{84, 'x', -1}, {84, 'y', -1}, {90, 'x', +1}, {90, 'y', -1}},
       {{K::Shift, 99.f, -1, -1}, {K::Shift, 99.f, +1, -1}}},
      {"applyPhiltrumLength",
       &FaceBeautyProcess::applyPhiltrumLength,
       {{87, 'y', -1}},
       {{K::Col, -49.5f}}},
      {"applyNoseSize",
       &FaceBeautyProcess::applyNoseSize,
       {{57, 'x', -1}, {63, 'x', +1}},
       {{K::Row, -19.8f}, {K::Row, 19.8f}}},
      {"applyNoseWings",
       &FaceBeautyProcess::applyNoseWings,
       {{57, 'x', -1}, {63, 'x', +1}},
       {{K::Row, -19.8f}, {K::Row, 19.8f}}},
      {"applyNoseRoot",
       &FaceBeautyProcess::applyNoseRoot,
       {{55, 'x', -1}, {65, 'x', +1}},
       {{K::Row, -19.8f}, {K::Row, 19.8f}}},
      {"applyNoseBridge",
       &FaceBeautyProcess::applyNoseBridge,
       {{120, 'x', -1}, {121, 'x', +1}},
       {{K::Row, -19.8f}, {K::Row, 19.8f}},
       {{120, design(194, 240)}, {121, design(206, 240)}}},
      {"applyNoseTip",
       &FaceBeautyProcess::applyNoseTip,
       {{58, 'x', +1}, {58, 'y', -1}, {59, 'y', -1}, {61, 'y', -1}, {62, 'y', -1}},
       {{K::Row, 24.75f}, {K::Row, -24.75f}, {K::Col, -24.75f}, {K::Col, -24.75f}}},
  };
  return cases;
}

class Reshape : public ::testing::TestWithParam<OpCase> {
 protected:
  // The probes are written before setLandmarks, so that pts, which the tests compare against, and
  // the engine hold the same positions.
  void SetUp() override {
    base = pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale));
    pts = pelmar::test::syntheticFrontalFace(kScale);
    for (const auto& [index, where] : GetParam().probes) pts[index] = where;
    engine.setImage(base);
    engine.setLandmarks(pts);
  }
  // Calls the operation of the current table row through its member pointer, so one test body
  // serves the whole table.
  bool run(cv::Mat& out, LandmarkList& outPts, float x) {
    return (engine.*GetParam().op)(out, outPts, x);
  }

  FaceBeautyProcess engine;
  cv::Mat base;
  LandmarkList pts;
};

// Size and type are compared first because cv::norm rejects pictures that differ in them. A
// largest difference of 0 then means equal in every channel of every pixel.
bool identical(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST_P(Reshape, ZeroGivesTheBaseAndLeavesPointsAsPassed) {
  Recorder rec;
  // Starts with a wrong size and with content, so an operation that merely left the output alone
  // would fail the comparison with the base.
  cv::Mat out(7, 7, CV_8UC3, cv::Scalar(1, 2, 3));
  // Two points instead of 134: at x = 0 the list must come back as it was, not filled with the
  // engine's landmarks.
  const LandmarkList passed{{1, 2}, {3, 4}};
  LandmarkList outPts = passed;
  ASSERT_TRUE(run(out, outPts, 0.f));
  EXPECT_TRUE(identical(out, base));
  EXPECT_NE(out.data, base.data) << "the result must be a copy of the base";
  EXPECT_EQ(outPts, passed);
  EXPECT_TRUE(rec.calls().empty()) << "no warp runs at x = 0";
}

TEST_P(Reshape, MovesTheLandmarksTheWayTheEffectDescribes) {
  for (const float x : {60.f, -60.f}) {
    cv::Mat out;
    LandmarkList outPts;
    ASSERT_TRUE(run(out, outPts, x));
    ASSERT_EQ(outPts.size(), pts.size());
    for (const Sign& s : GetParam().signs) {
      // Moved landmarks come back on whole pixels: compare with the base pixel.
      const double d = s.axis == 'x' ? outPts[s.index].x - std::trunc(pts[s.index].x)
                                     : outPts[s.index].y - std::trunc(pts[s.index].y);
      // Turning the slider the other way must turn each movement: P66 of applyBigEyes goes to
      // smaller x at 60 and to larger x at -60.
      const int expected = x > 0 ? s.sign : -s.sign;
      // Only the direction counts, not the distance. No table row expects 0, so a listed landmark
      // that stays on its pixel fails.
      EXPECT_EQ(d > 0 ? 1 : (d < 0 ? -1 : 0), expected)
          << "P" << s.index << " d" << s.axis << " = " << d << " at x = " << x;
    }
  }
}

TEST_P(Reshape, ChangesNothingOutsideItsRegionsAndIgnoresTheOutputsContent) {
  Recorder rec;
  cv::Mat out;
  LandmarkList outPts;
  ASSERT_TRUE(run(out, outPts, 99.f));
  const std::vector<Call> calls = rec.calls();
  // Without a recorded call the region mask would stay empty and the checks below would say
  // nothing about the regions.
  ASSERT_FALSE(calls.empty());
  cv::Mat inside = cv::Mat::zeros(base.size(), CV_8UC1);
  for (const Call& c : calls) {
    // Widens the region by one pixel on each side: x = 10 with width 30 becomes x = 9 with width
    // 32, columns 9 to 40.
    const cv::Rect r(c.region.x - 1, c.region.y - 1, c.region.width + 2, c.region.height + 2);
    // The intersection with the picture is needed because a region may reach past the border, and
    // OpenCV throws on a sub-picture outside its matrix.
    inside(r & cv::Rect(0, 0, base.cols, base.rows)).setTo(255);
  }
  cv::Mat diff;
  cv::absdiff(out, base, diff);
  cv::Mat changed;
  cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
  // Clears the differences inside the regions, so whatever is left lies outside them.
  changed.setTo(0, inside);
  EXPECT_EQ(cv::countNonZero(changed), 0) << "pixels changed outside every region";
  // countNonZero accepts one channel only, so the difference is viewed as a single-channel matrix
  // three times as wide.
  EXPECT_GT(cv::countNonZero(diff.reshape(1)), 0) << "x = 99 changed nothing";
  // Landmarks outside every region stay on their pixel (or keep their exact position when a
  // higher index hides them).
  for (size_t i = 0; i < 134; ++i) {
    const cv::Point p(int(pts[i].x), int(pts[i].y));
    if (inside.at<uchar>(p) != 0) continue;
    EXPECT_TRUE(outPts[i] == cv::Point2d(p) || outPts[i] == pts[i]) << "P" << i << " " << outPts[i];
  }
  // The content of the picture passed in has no influence.
  cv::Mat garbage = pelmar::test::texturedPicture(base.size(), 99);
  LandmarkList other{{5, 5}};
  // Runs the operation again into a full-size foreign picture and a one-point list. Equal results
  // show that it starts from the engine's own picture and landmarks and that a repeat adds nothing
  // to the first run.
  ASSERT_TRUE(run(garbage, other, 99.f));
  EXPECT_TRUE(identical(garbage, out));
  EXPECT_EQ(other, outPts);
}

TEST_P(Reshape, HandsTheWorkersTheirStrengthsAt99) {
  // Calls and expectations are paired by index, which works only while the tasks run in launch
  // order.
  InOrder inOrder;
  for (const float x : {99.f, -99.f}) {
    // A new recorder for each x, so the list holds the calls of one run only.
    Recorder rec;
    cv::Mat out;
    LandmarkList outPts;
    ASSERT_TRUE(run(out, outPts, x));
    const std::vector<Call> calls = rec.calls();
    const std::vector<Expect>& want = GetParam().at99;
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(calls.size(), want.size()) << "x = " << x;
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i) + " at x = " + std::to_string(x));
      EXPECT_EQ(calls[i].kind, want[i].kind);
      const bool shift = want[i].kind == Kind::Shift || want[i].kind == Kind::ShiftLandmarks;
      // Translations keep a positive strength and turn their shift; scaling turns the strength.
      const float strength = shift || x > 0 ? want[i].strength : -want[i].strength;
      // The choice above groups as (shift || x > 0): at x = -99 applyBigEyes expects -12.375,
      // while applyInnerEyeCorner still expects 39.6.
      EXPECT_FLOAT_EQ(calls[i].strength, strength);
      // For translations the direction carries the sign: the first call of applyInnerEyeCorner
      // shifts to larger x at 99 and to smaller x at -99. An expected 0 stays 0 either way.
      const int turn = x > 0 ? 1 : -1;
      auto sign = [](float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
      if (shift) {
        EXPECT_EQ(sign(calls[i].shift.x), turn * want[i].shiftSignX);
        EXPECT_EQ(sign(calls[i].shift.y), turn * want[i].shiftSignY);
      }
    }
  }
}

// The operation name becomes part of the test name, so names in the table must be unique and hold
// only characters gtest allows there.
INSTANTIATE_TEST_SUITE_P(Frontal, Reshape, ::testing::ValuesIn(opCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Shift sizes the operations derive from the landmarks --------------------------------------

TEST(ReshapeShifts, TranslationsShiftByTheirFractionOfTheRadius) {
  // Keeps the recorded calls in the order of the expected ratios.
  InOrder inOrder;
  FaceBeautyProcess engine;
  const LandmarkList p = pelmar::test::syntheticFrontalFace(kScale);
  engine.setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale)));
  engine.setLandmarks(p);
  struct Row {
    Op op;
    std::vector<float> shiftOverRadius;  // |shift| / radius per call
  };
  const std::vector<Row> rows = {
      {&FaceBeautyProcess::applyInnerEyeCorner, {0.2f, 0.2f}},
      {&FaceBeautyProcess::applyOuterEyeCorner, {0.2f, 0.2f}},
      {&FaceBeautyProcess::applyEyebrowTail, {0.2f, 0.2f}},
      {&FaceBeautyProcess::applyTempleReshape, {1.6f, 1.6f}},
      {&FaceBeautyProcess::applyChinLength, {1.7f}},
  };
  for (const Row& r : rows) {
    Recorder rec;
    cv::Mat out;
    LandmarkList outPts;
    ASSERT_TRUE((engine.*r.op)(out, outPts, 99.f));
    const auto calls = rec.calls();
    ASSERT_EQ(calls.size(), r.shiftOverRadius.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      const float len = std::hypot(calls[i].shift.x, calls[i].shift.y);
      // Dividing by the radius makes the check independent of face size: with a radius of 40, a
      // ratio of 0.2 is a shift of 8 pixels and 1.6 one of 64, beyond the circle's edge.
      EXPECT_NEAR(len / calls[i].radius, r.shiftOverRadius[i], 1e-4);
    }
  }
}

// ---- Parallel tasks ----------------------------------------------------------------------------

// The real workers behind a random delay, so that tasks finish in varying orders.
class Jitter {
 public:
  Jitter() {
    const fbwarp::Workers& real = fbwarp::defaultWorkers();
    // Copies the whole table first, so translateLandmarks, which gets no wrapper below, still has
    // its real worker.
    table_ = real;
    table_.circle = [&real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, cv::Point2d ctr, float r,
                            float s) {
      pause();
      return real.circle(a, b, c, d, ctr, r, s);
    };
    table_.row = [&real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                         fbwarp::PointList en, float s) {
      pause();
      return real.row(a, b, c, d, st, en, s);
    };
    table_.col = [&real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                         fbwarp::PointList en, float s) {
      pause();
      return real.col(a, b, c, d, st, en, s);
    };
    table_.translate = [&real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, float ax, float ay,
                               float bx, float by, float r, float s) {
      pause();
      return real.translate(a, b, c, d, ax, ay, bx, by, r, s);
    };
    fbwarp::setWorkers(&table_);
  }
  ~Jitter() { fbwarp::setWorkers(nullptr); }

 private:
  static void pause() {
    static std::atomic<unsigned> n{0};
    // The shared counter gives successive calls different waits below 3 ms: 0, 1919 and 838
    // microseconds for n = 0, 1 and 2. The sequence is fixed, but which task draws which wait
    // depends on the threads.
    std::this_thread::sleep_for(std::chrono::microseconds((n.fetch_add(1) * 7919u) % 3000u));
  }
  fbwarp::Workers table_;
};

// Landmark sets on which the regions of one operation meet.
std::vector<LandmarkList> overlappingFaces() {
  const LandmarkList face = pelmar::test::syntheticFrontalFace(1.0);
  std::vector<LandmarkList> sets;
  {  // eyes so close that their circles overlap, halves of each eye crossing
    LandmarkList p = face;
    // Brings one eye 45 pixels closer to the other.
    for (int i = 75; i <= 83; ++i) p[i].x -= 45;
    // P55 goes from x = 190 to 230, across the midline at 200.
    p[55].x += 40;
    p[65].x -= 40;
    p[70].x -= 30;
    sets.push_back(p);
  }
  {  // closed lips whose inner lines cross; corners meeting
    LandmarkList p = face;
    // y grows downwards, so this row rises by 12 while the next loop lowers the other by 6: they
    // pass each other if less than 18 apart.
    for (int i = 101; i <= 103; ++i) p[i].y -= 12;
    for (int i = 97; i <= 99; ++i) p[i].y += 6;
    sets.push_back(p);
  }
  {  // a narrow face: jaw bands and temple circles reaching over the midline, brows crossing
    LandmarkList p = face;
    // Squeezes the outline to 30 % of its width around x = 200: a point at 100 lands on 170, one
    // at 300 on 230.
    for (int i = 0; i <= 32; ++i) p[i].x = 200 + (p[i].x - 200) * 0.3;
    for (int i : {0, 1, 132, 133}) p[i].x += 60;
    for (int i = 38; i <= 41; ++i) p[i].y -= 20;
    sets.push_back(p);
  }
  {  // nose midline bent to the left of the left outer curve
    LandmarkList p = face;
    for (int i = 51; i <= 54; ++i) p[i].x -= 25;
    p[60].x += 18;
    sets.push_back(p);
  }
  // A fixed seed, so a failing random face comes back in the next run.
  cv::RNG rng(12345);
  for (int k = 0; k < 12; ++k) {  // random faces, some of them badly formed
    LandmarkList p = face;
    // The largest offset per axis grows from 2 pixels at k = 0 to 18.5 at k = 11.
    const double spread = 2 + k * 1.5;
    for (cv::Point2d& q : p)
      q += cv::Point2d(rng.uniform(-spread, spread), rng.uniform(-spread, spread));
    sets.push_back(p);
  }
  return sets;
}

TEST(ReshapeParallel, EqualsTheTasksRunInLaunchOrder) {
  const cv::Mat picture = pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(1.0), 3);
  FaceBeautyProcess engine;
  engine.setImage(picture);
  for (const LandmarkList& set : overlappingFaces()) {
    engine.setLandmarks(set);
    for (const OpCase& c : opCases()) {
      for (const float x : {99.f, -73.f}) {
        SCOPED_TRACE(std::string(c.name) + " x = " + std::to_string(x));
        cv::Mat want;
        LandmarkList wantPts;
        {
          // The inner scope ends the in-order mode before the parallel runs begin; otherwise they
          // would only repeat the reference.
          InOrder inOrder;
          ASSERT_TRUE((engine.*c.op)(want, wantPts, x));
        }
        // Created after the reference run, which therefore used the workers without delays.
        Jitter jitter;
        // The delay counter runs on between repeats, so each repeat meets other waits.
        for (int repeat = 0; repeat < 3; ++repeat) {
          cv::Mat got;
          LandmarkList gotPts;
          ASSERT_TRUE((engine.*c.op)(got, gotPts, x));
          ASSERT_TRUE(identical(got, want));
          ASSERT_EQ(gotPts, wantPts);
        }
      }
    }
  }
}

TEST(ReshapeParallel, OverlappingFootprintsAreDetected) {
  using fbwarp::Footprint;
  const cv::Size size(100, 50);
  // Covers columns 10 to 19 in rows 5 and 6, since the end point itself is left out.
  const Footprint a = fbwarp::rowFootprint({{10, 5}, {10, 6}}, {{20, 5}, {20, 6}}, size);
  const Footprint touching = fbwarp::rowFootprint({{20, 5}}, {{30, 5}}, size);
  // Starts at column 19 in row 6, the last pixel of that row in the first footprint.
  const Footprint sharing = fbwarp::rowFootprint({{19, 6}}, {{30, 6}}, size);
  const Footprint otherRow = fbwarp::rowFootprint({{0, 7}}, {{40, 7}}, size);
  EXPECT_FALSE(a.intersects(touching)) << "a span ends one short of its end point";
  EXPECT_TRUE(a.intersects(sharing));
  EXPECT_FALSE(a.intersects(otherRow));
  EXPECT_TRUE(fbwarp::circleFootprint({15, 6}, 3, size).intersects(a));
  EXPECT_FALSE(fbwarp::circleFootprint({60, 6}, 3, size).intersects(a));
  // A vertical strip at x = 12 crosses rows 5 and 6 inside columns 10 to 19, so row and column
  // footprints must be comparable.
  EXPECT_TRUE(fbwarp::colFootprint({{12, 0}}, {{12, 40}}, size).intersects(a))
      << "mixed orientations";
  // Wild coordinates stay inside the picture.
  const Footprint huge = fbwarp::circleFootprint({1e300, -1e300}, 1e300, size);
  // The picture has 50 rows, so even an enormous circle may yield no more than one span for each.
  EXPECT_LE(huge.spans.size(), 50u);
  EXPECT_TRUE(fbwarp::circleFootprint({std::nan(""), 3}, 5, size).spans.empty());
  EXPECT_TRUE(fbwarp::rowFootprint({{1e12, 1e12}}, {{-1e12, 1e12}}, size).spans.empty());
}

// A worker table whose first call fails (returns false or throws) and whose later calls take a
// while and note that they ended.
class FailingFirst {
 public:
  explicit FailingFirst(bool throws) {
    const fbwarp::Workers& real = fbwarp::defaultWorkers();
    table_ = real;
    // One counter is shared by the replaced workers, so the first call fails whichever worker it
    // reaches. fetch_add returns the old value, so exactly one task sees 0 even when several start
    // together.
    auto gate = [this, throws]() {
      if (calls_.fetch_add(1) == 0) {
        if (throws) throw std::runtime_error("worker broke");
        return false;
      }
      // Long enough that a caller returning without waiting would find ended_ too low.
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      ended_.fetch_add(1);
      return true;
    };
    table_.circle = [gate](cv::Mat, cv::Mat, cv::Mat, cv::Mat, cv::Point2d, float, float) {
      return gate();
    };
    table_.row = [gate](cv::Mat, cv::Mat, cv::Mat, cv::Mat, fbwarp::PointList, fbwarp::PointList,
                        float) { return gate(); };
    // The copied function still points at this object, so row and column calls share the counters.
    table_.col = table_.row;
    table_.translate = [gate](cv::Mat, cv::Mat, cv::Mat, cv::Mat, float, float, float, float, float,
                              float) { return gate(); };
    fbwarp::setWorkers(&table_);
  }
  ~FailingFirst() { fbwarp::setWorkers(nullptr); }
  // Counts the later calls that ran to their end; the failing first call is not included.
  int ended() const { return ended_.load(); }

 private:
  std::atomic<int> calls_{0};
  std::atomic<int> ended_{0};
  fbwarp::Workers table_;
};

// The exact error text expected for an operation and the number of tasks that still have to finish
// after the first one failed.
struct FailCase {
  Op op;
  const char* text;
  int laterTasks;
};

TEST(ReshapeFailure, AFailedTaskLogsOnceAfterAllTasksEndedAndLeavesThePoints) {
  FaceBeautyProcess engine;
  const cv::Mat base = pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(1.0));
  engine.setImage(base);
  engine.setLandmarks(pelmar::test::syntheticFrontalFace(1.0));
  // laterTasks is the number of tasks launched together minus one: applyEyeLength starts four, so
  // three remain. applyNoseTip makes four calls in a full run but expects only 1 here, because its
  // second pair must not start after a failure in the first.
  const std::vector<FailCase> cases = {
      {&FaceBeautyProcess::applyEyeSize, "localScalingWarpCol err.", 1},
      {&FaceBeautyProcess::applyEyeLength, "localScalingWarpCol err.", 3},
      {&FaceBeautyProcess::applyEyebrowTail, "localTranslationWarp err.", 1},
      {&FaceBeautyProcess::applySmileLip, "localTranslationWarp err.", 1},
      {&FaceBeautyProcess::applyJawReshape, "localScalingWarpCol err.", 1},
      {&FaceBeautyProcess::applyNoseTip, "localScalingWarpCol err.", 1},
  };
  for (const FailCase& c : cases) {
    LogCapture log;
    // A new object for each case restarts the count, so the first task of every operation fails.
    FailingFirst failing(false);
    cv::Mat out;
    const LandmarkList passed{{1, 1}};
    LandmarkList outPts = passed;
    EXPECT_FALSE((engine.*c.op)(out, outPts, 50.f));
    EXPECT_EQ(failing.ended(), c.laterTasks) << "returned before every task ended";
    EXPECT_EQ(outPts, passed);
    const auto errors = log.messages(google::GLOG_ERROR);
    // One message however many tasks ran. The assertion also protects the read of errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.text);
    if (c.op == &FaceBeautyProcess::applyNoseTip) {
      EXPECT_TRUE(identical(out, base)) << "a failed first stage leaves the base copy";
    }
  }
}

TEST(ReshapeFailure, AnExceptionReachesTheCallerAfterEveryTaskEnded) {
  FaceBeautyProcess engine;
  engine.setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(1.0)));
  engine.setLandmarks(pelmar::test::syntheticFrontalFace(1.0));
  for (const Op op : {&FaceBeautyProcess::applyBigEyes, &FaceBeautyProcess::applyEyebrowWidth,
                      &FaceBeautyProcess::applyLipPlump}) {
    FailingFirst failing(true);
    cv::Mat out;
    const LandmarkList passed{{2, 2}};
    LandmarkList outPts = passed;
    // Stays -1 if nothing is thrown, which makes the check for at least one finished task fail
    // too.
    int endedAtCatch = -1;
    try {
      (engine.*op)(out, outPts, 40.f);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "worker broke");
      endedAtCatch = failing.ended();
    }
    // Each of the three operations launches two or more tasks, so at least one finishes besides
    // the one that throws.
    EXPECT_GE(endedAtCatch, 1);
    // The count is read again after the catch: a task finishing in between would have raised it.
    EXPECT_EQ(endedAtCatch, failing.ended()) << "a task was still running at the catch";
    EXPECT_EQ(outPts, passed);
  }
}

// ---- Operations without an analysed face -------------------------------------------------------

TEST(ReshapeGuard, WithoutPictureOrFullLandmarksNothingIsTouched) {
  const cv::Mat picture = pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(1.0));
  LandmarkList short133 = pelmar::test::syntheticFrontalFace(1.0);
  // Leaves 133 landmarks, one short of a full set and so the closest case that must be refused.
  short133.pop_back();
  struct Setup {
    const char* name;
    cv::Mat image;
    LandmarkList points;
  };
  const std::vector<Setup> setups = {
      {"fresh engine", cv::Mat(), {}},
      {"no picture", cv::Mat(), pelmar::test::syntheticFrontalFace(1.0)},
      {"133 landmarks", picture, short133},
  };
  for (const Setup& s : setups) {
    FaceBeautyProcess engine;
    // With an empty picture setImage is not called at all, so the engine stays as constructed in
    // that respect.
    if (!s.image.empty()) engine.setImage(s.image);
    engine.setLandmarks(s.points);
    for (const OpCase& c : opCases()) {
      SCOPED_TRACE(std::string(s.name) + " " + c.name);
      LogCapture log;
      cv::Mat out(3, 3, CV_8UC3, cv::Scalar(9, 9, 9));
      // Remembers the buffer address, so the test also notices an output that was reallocated with
      // the same content.
      const uchar* data = out.data;
      const LandmarkList passed{{4, 4}};
      LandmarkList outPts = passed;
      EXPECT_FALSE((engine.*c.op)(out, outPts, 50.f));
      EXPECT_EQ(out.data, data);
      EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(9, 9, 9));
      EXPECT_EQ(outPts, passed);
      // The error must name the refused operation, so that a log line can be traced to its call.
      EXPECT_TRUE(log.contains(google::GLOG_ERROR, c.name));
    }
  }
}

}  // namespace
