// Where and how far each frontal reshaping operation warps: the worker calls it makes on the
// synthetic face at scale 1 (whole-pixel landmarks on a 400 x 460 picture), with centres, radii,
// shifts and the first, middle and last samples of every curve. The expected values are worked
// out by hand from the operations' formulas on that face, not read back from the engine, so a
// wrong landmark index, factor or offset changes a row of a table.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "SyntheticEyes.h"
#include "SyntheticFace.h"
#include "SyntheticProfile.h"

using Op = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's edge and Hough passes hand buffers between its TBB threads, a hand-over
// ThreadSanitizer cannot see in the uninstrumented library: OpenCV runs serially here, our own
// threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

enum class Kind { Circle, Row, Col, ColLayer, Shift, ShiftLandmarks };

// A curve sample. `edge`: the curve's value lands on a whole number there (a control point
// reached at the end of a cubic), so rounding in single precision may truncate it to the pixel
// before; both are accepted on the value axis.
struct Sample {
  double x, y;
  bool edge = false;
};

struct CurveSpec {
  size_t count = 0;
  Sample first{}, middle{}, last{};  // samples 0, count / 2 and count - 1
};

struct Expected {
  Kind kind;
  float strength;
  CurveSpec starts{}, ends{};  // scaling
  cv::Point2d centre{};        // circle centre, translation start
  cv::Point2d end{};           // translation end
  float radius = 0;
};

Expected scale(Kind k, float s, CurveSpec starts, CurveSpec ends) { return {k, s, starts, ends}; }
Expected circle(cv::Point2d c, float r, float s) { return {Kind::Circle, s, {}, {}, c, {}, r}; }
Expected shift(cv::Point2d from, cv::Point2d to, float r, float s) {
  return {Kind::Shift, s, {}, {}, from, to, r};
}
Expected shiftLandmarks(cv::Point2d from, cv::Point2d to, float r, float s) {
  return {Kind::ShiftLandmarks, s, {}, {}, from, to, r};
}

struct Recorded {
  Kind kind;
  float strength;
  fbwarp::PointList starts, ends;
  cv::Point2d centre, end;
  float radius = 0;
};

// Records every worker call (tasks run in launch order), then runs the real worker.
class Recorder {
 public:
  Recorder() {
    const fbwarp::Workers& real = fbwarp::defaultWorkers();
    table_ = real;
    table_.circle = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, cv::Point2d ctr,
                                  float r, float s) {
      calls_.push_back({Kind::Circle, s, {}, {}, ctr, {}, r});
      return real.circle(a, b, c, d, ctr, r, s);
    };
    table_.row = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      calls_.push_back({Kind::Row, s, st, en});
      return real.row(a, b, c, d, st, en, s);
    };
    table_.col = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      calls_.push_back({Kind::Col, s, st, en});
      return real.col(a, b, c, d, st, en, s);
    };
    table_.colLayer = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, cv::Mat e,
                                    cv::Mat f, fbwarp::PointList st, fbwarp::PointList en,
                                    float s) {
      calls_.push_back({Kind::ColLayer, s, st, en});
      return real.colLayer(a, b, c, d, e, f, st, en, s);
    };
    table_.translate = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, float ax, float ay,
                                     float bx, float by, float r, float s) {
      calls_.push_back({Kind::Shift, s, {}, {}, {ax, ay}, {bx, by}, r});
      return real.translate(a, b, c, d, ax, ay, bx, by, r, s);
    };
    table_.translateLandmarks = [this, &real](cv::Mat a, LandmarkList& pts, float ax, float ay,
                                              float bx, float by, float r, float s) {
      calls_.push_back({Kind::ShiftLandmarks, s, {}, {}, {ax, ay}, {bx, by}, r});
      return real.translateLandmarks(a, pts, ax, ay, bx, by, r, s);
    };
    fbwarp::setRunInOrder(true);  // one thread: calls_ needs no lock and keeps launch order
    fbwarp::setWorkers(&table_);
  }
  ~Recorder() {
    fbwarp::setWorkers(nullptr);
    fbwarp::setRunInOrder(false);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  const std::vector<Recorded>& calls() const { return calls_; }

 private:
  fbwarp::Workers table_;
  std::vector<Recorded> calls_;
};

void expectSample(const cv::Point2d& got, const Sample& want, bool valueIsX, const char* which) {
  SCOPED_TRACE(which);
  const double gotValue = valueIsX ? got.x : got.y;
  const double wantValue = valueIsX ? want.x : want.y;
  EXPECT_EQ(valueIsX ? got.y : got.x, valueIsX ? want.y : want.x) << "running coordinate";
  if (want.edge) {
    EXPECT_TRUE(gotValue == wantValue || gotValue == wantValue - 1)
        << "value " << gotValue << ", want " << wantValue << " (or one less)";
  } else {
    EXPECT_EQ(gotValue, wantValue) << "value";
  }
}

void expectCurve(const fbwarp::PointList& got, const CurveSpec& want, bool valueIsX) {
  ASSERT_EQ(got.size(), want.count);
  if (got.empty()) return;
  expectSample(got.front(), want.first, valueIsX, "first sample");
  expectSample(got[got.size() / 2], want.middle, valueIsX, "middle sample");
  expectSample(got.back(), want.last, valueIsX, "last sample");
}

struct FormulaCase {
  const char* name;
  Op op;
  std::vector<Expected> calls;  // in launch order
  float x = 40.f;
};

// Worked out on the synthetic face at scale 1, x = 40 unless a case gives x. Row curves are x(y)
// (one sample per row), column curves y(x); a sample's running coordinate starts at the truncated
// first control value.
// clang-format off
const std::vector<FormulaCase>& formulaCases() {
  using K = Kind;
  static const std::vector<FormulaCase> cases = {
      {"applyBigEyes",
       &FaceBeautyProcess::applyBigEyes,
       {
          circle({160.0, 209.0}, 30.0f, 5.0f),
          circle({240.0, 209.0}, 30.0f, 5.0f),
       }},
      {"applyEyeSize",
       &FaceBeautyProcess::applyEyeSize,
       {
          circle({160.0, 209.0}, 30.0f, 5.0f),
          circle({240.0, 209.0}, 30.0f, 5.0f),
       }},
      {"applyEyeLength",
       &FaceBeautyProcess::applyEyeLength,
       {
          scale(K::Row, -8.0f, {38, {162, 190}, {116, 209}, {157, 227}},
                {38, {160, 190}, {160, 209}, {160, 227}}),
          scale(K::Row, 8.0f, {38, {160, 190}, {160, 209}, {160, 227}},
                {38, {157, 190}, {204, 209}, {162, 227}}),
          scale(K::Row, -8.0f, {38, {242, 190}, {196, 209}, {237, 227}},
                {38, {240, 190}, {240, 209}, {240, 227}}),
          scale(K::Row, 8.0f, {38, {240, 190}, {240, 209}, {240, 227}},
                {38, {237, 190}, {284, 209}, {242, 227}}),
       }},
      {"applyInnerEyeCorner",
       &FaceBeautyProcess::applyInnerEyeCorner,
       {
          shift({180.0, 210.0}, {183.49856567382812, 210.0}, 17.492855072021484f, 16.0f),
          shift({220.0, 210.0}, {216.50143432617188, 210.0}, 17.492855072021484f, 16.0f),
       }},
      {"applyOuterEyeCorner",
       &FaceBeautyProcess::applyOuterEyeCorner,
       {
          shift({140.0, 210.0}, {136.50143432617188, 210.0}, 17.492855072021484f, 16.0f),
          shift({260.0, 210.0}, {263.4985656738281, 210.0}, 17.492855072021484f, 16.0f),
       }},
      {"applyEyebrowTail",
       &FaceBeautyProcess::applyEyebrowTail,
       {
          shift({130.0, 178.0}, {130.0, 175.1364288330078}, 14.317821502685547f, 16.0f),
          shift({270.0, 178.0}, {270.0, 175.1364288330078}, 14.317821502685547f, 16.0f),
       }},
      {"applyEyebrowWidth",
       &FaceBeautyProcess::applyEyebrowWidth,
       {
          scale(K::Col, -20.0f, {68, {123, 177}, {157, 161}, {190, 178}},
                {68, {123, 177}, {157, 176}, {190, 179}}),
          scale(K::Col, 20.0f, {68, {123, 177}, {157, 176}, {190, 179}},
                {68, {123, 178}, {157, 191}, {190, 179}}),
          scale(K::Col, -20.0f, {68, {209, 178}, {243, 161}, {276, 177}},
                {68, {209, 179}, {243, 176}, {276, 177}}),
          scale(K::Col, 20.0f, {68, {209, 179}, {243, 176}, {276, 177}},
                {68, {209, 179}, {243, 191}, {276, 178}}),
       }},
      {"applyTempleReshape",
       &FaceBeautyProcess::applyTempleReshape,
       {
          shift({110.76627349853516, 194.0}, {47.9923210144043, 194.0}, 39.23372268676758f, 40.0f),
          shift({289.2337341308594, 194.0}, {352.0076904296875, 194.0}, 39.23372268676758f, 40.0f),
       }},
      {"applyJawReshape",
       &FaceBeautyProcess::applyJawReshape,
       {
          scale(K::Row, 14.0f, {109, {125, 300}, {131, 354}, {157, 408}},
                {109, {125, 300}, {176, 354}, {157, 408}}),
          scale(K::Row, -14.0f, {109, {274, 300}, {222, 354}, {249, 408}},
                {109, {274, 300}, {270, 354}, {250, 408}}),
       }},
      {"applyFaceSlimming",
       &FaceBeautyProcess::applyFaceSlimming,
       {
          scale(K::Row, 10.0f, {209, {110, 200}, {115, 304}, {157, 408}},
                {209, {110, 200}, {136, 304}, {157, 408}}),
          scale(K::Row, -10.0f, {209, {290, 200}, {263, 304}, {249, 408}},
                {209, {290, 200}, {284, 304}, {250, 408}}),
       }},
      {"applyChinLength",
       &FaceBeautyProcess::applyChinLength,
       {
          shiftLandmarks({200.0, 380.0}, {200.0, 283.40521240234375}, 56.820465087890625f, 40.0f),
       }},
      {"applyLipPlump",
       &FaceBeautyProcess::applyLipPlump,
       {
          scale(K::Col, -20.0f, {73, {164, 320}, {200, 299}, {236, 320, true}},
                {73, {164, 320}, {200, 318}, {236, 320, true}}),
          scale(K::Col, 20.0f, {73, {164, 320}, {200, 324}, {236, 320, true}},
                {73, {164, 320}, {200, 350}, {236, 320, true}}),
       }},
      {"applyUpperLipPlump",
       &FaceBeautyProcess::applyUpperLipPlump,
       {
          scale(K::Col, -20.0f, {73, {164, 320}, {200, 294}, {236, 320, true}},
                {73, {164, 320}, {200, 318}, {236, 320, true}}),
       }},
      {"applyLowerLipPlump",
       &FaceBeautyProcess::applyLowerLipPlump,
       {
          scale(K::Col, 20.0f, {73, {164, 320}, {200, 324}, {236, 320, true}},
                {73, {164, 320}, {200, 350}, {236, 320, true}}),
       }},
      {"applyMLip",
       &FaceBeautyProcess::applyMLip,
       {
          scale(K::Col, -20.0f, {73, {164, 320}, {200, 306}, {236, 320, true}},
                {73, {164, 320}, {200, 318}, {236, 320, true}}),
       }},
      {"applySmileLip",
       &FaceBeautyProcess::applySmileLip,
       {
          shift({170.0, 320.0}, {159.81765747070312, 309.8176574707031}, 11.313708305358887f, 40.0f),
          shift({230.0, 320.0}, {240.18234252929688, 309.8176574707031}, 11.313708305358887f, 40.0f),
       }},
      {"applyPhiltrumLength",
       &FaceBeautyProcess::applyPhiltrumLength,
       {
          scale(K::Col, -20.0f, {73, {164, 320}, {200, 286}, {236, 320, true}},
                {73, {164, 320}, {200, 318}, {236, 320, true}}),
       }},
      {"applyNoseSize",
       &FaceBeautyProcess::applyNoseSize,
       {
          scale(K::Row, -8.0f, {132, {200, 172}, {176, 238}, {185, 303, true}},
                {132, {200, 172}, {200, 238}, {185, 303}}),
          scale(K::Row, 8.0f, {132, {200, 172}, {200, 238}, {215, 303}},
                {132, {200, 172}, {223, 238}, {215, 303, true}}),
       }},
      {"applyNoseWings",
       &FaceBeautyProcess::applyNoseWings,
       {
          scale(K::Row, -8.0f, {67, {200, 237}, {160, 270}, {185, 303, true}},
                {67, {200, 237}, {200, 270}, {185, 303}}),
          scale(K::Row, 8.0f, {67, {200, 237}, {200, 270}, {215, 303}},
                {67, {200, 237}, {232, 270}, {215, 303, true}}),
       }},
      {"applyNoseRoot",
       &FaceBeautyProcess::applyNoseRoot,
       {
          scale(K::Row, -8.0f, {79, {200, 172}, {180, 211}, {200, 250, true}},
                {79, {200, 172}, {200, 211}, {200, 250}}),
          scale(K::Row, 8.0f, {79, {200, 172}, {200, 211}, {200, 250}},
                {79, {200, 172}, {219, 211}, {200, 250, true}}),
       }},
      {"applyNoseBridge",
       &FaceBeautyProcess::applyNoseBridge,
       {
          scale(K::Row, -8.0f, {127, {200, 172}, {187, 235}, {200, 298, true}},
                {127, {200, 172}, {200, 235}, {200, 298}}),
          scale(K::Row, 8.0f, {127, {200, 172}, {200, 235}, {200, 298}},
                {127, {200, 172}, {212, 235}, {200, 298, true}}),
       }},
      {"applyNoseTip",
       &FaceBeautyProcess::applyNoseTip,
       {
          scale(K::Row, 10.0f, {53, {200, 250}, {183, 276}, {190, 302, true}},
                {53, {200, 250}, {200, 276}, {190, 302}}),
          scale(K::Row, -10.0f, {53, {200, 250}, {200, 276}, {210, 302}},
                {53, {200, 250}, {216, 276}, {210, 302, true}}),
          scale(K::Col, -10.0f, {18, {183, 276}, {192, 254}, {200, 286, true}},
                {18, {183, 272}, {192, 304}, {200, 286, true}}),
          scale(K::Col, -10.0f, {17, {200, 286}, {208, 254}, {216, 272}},
                {17, {200, 286}, {208, 304}, {216, 275}}),
       }},
      // x = -40: the translations keep their start and radius and hand the worker the same
      // positive strength, with the shift reversed.
      // d = 0.2 r, r = 1.5 |P70 P71|: P70 moves away from the nose, P75 likewise.
      {"applyInnerEyeCornerNegative",
       &FaceBeautyProcess::applyInnerEyeCorner,
       {
          shift({180.0, 210.0}, {176.50143432617188, 210.0}, 17.492855072021484f, 16.0f),
          shift({220.0, 210.0}, {223.49856567382812, 210.0}, 17.492855072021484f, 16.0f),
       }, -40.f},
      {"applyOuterEyeCornerNegative",
       &FaceBeautyProcess::applyOuterEyeCorner,
       {
          shift({140.0, 210.0}, {143.49856567382812, 210.0}, 17.492855072021484f, 16.0f),
          shift({260.0, 210.0}, {256.5014343261719, 210.0}, 17.492855072021484f, 16.0f),
       }, -40.f},
      // The tails go down by 0.2 |P33 P34| = 2.8636.
      {"applyEyebrowTailNegative",
       &FaceBeautyProcess::applyEyebrowTail,
       {
          shift({130.0, 178.0}, {130.0, 180.8635711669922}, 14.317821502685547f, 16.0f),
          shift({270.0, 178.0}, {270.0, 180.8635711669922}, 14.317821502685547f, 16.0f),
       }, -40.f},
      // The temples are pulled inward by 1.6 r.
      {"applyTempleReshapeNegative",
       &FaceBeautyProcess::applyTempleReshape,
       {
          shift({110.76627349853516, 194.0}, {173.5402374267578, 194.0}, 39.23372268676758f, 40.0f),
          shift({289.2337341308594, 194.0}, {226.4597625732422, 194.0}, 39.23372268676758f, 40.0f),
       }, -40.f},
      // The chin moves down by 1.7 h = 96.5948.
      {"applyChinLengthNegative",
       &FaceBeautyProcess::applyChinLength,
       {
          shiftLandmarks({200.0, 380.0}, {200.0, 476.59478759765625}, 56.820465087890625f, 40.0f),
       }, -40.f},
      // The corners move down and inward by 9 q = 10.1823 on each axis.
      {"applySmileLipNegative",
       &FaceBeautyProcess::applySmileLip,
       {
          shift({170.0, 320.0}, {180.18234252929688, 330.1823425292969}, 11.313708305358887f, 40.0f),
          shift({230.0, 320.0}, {219.81765747070312, 330.1823425292969}, 11.313708305358887f, 40.0f),
       }, -40.f},
  };
  return cases;
}
// clang-format on

void expectCalls(const std::vector<Recorded>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    const Expected& w = want[i];
    const Recorded& g = got[i];
    ASSERT_EQ(g.kind, w.kind);
    EXPECT_FLOAT_EQ(g.strength, w.strength);
    switch (w.kind) {
      case Kind::ColLayer:
      case Kind::Row:
      case Kind::Col: {
        const bool valueIsX = w.kind == Kind::Row;
        {
          SCOPED_TRACE("starts");
          expectCurve(g.starts, w.starts, valueIsX);
        }
        SCOPED_TRACE("ends");
        expectCurve(g.ends, w.ends, valueIsX);
        break;
      }
      case Kind::Circle:
        EXPECT_DOUBLE_EQ(g.centre.x, w.centre.x);
        EXPECT_DOUBLE_EQ(g.centre.y, w.centre.y);
        EXPECT_FLOAT_EQ(g.radius, w.radius);
        break;
      case Kind::Shift:
      case Kind::ShiftLandmarks:
        EXPECT_FLOAT_EQ(float(g.centre.x), float(w.centre.x));
        EXPECT_FLOAT_EQ(float(g.centre.y), float(w.centre.y));
        EXPECT_FLOAT_EQ(float(g.end.x), float(w.end.x));
        EXPECT_FLOAT_EQ(float(g.end.y), float(w.end.y));
        EXPECT_FLOAT_EQ(g.radius, w.radius);
        break;
    }
  }
}

// A translation computed in single precision from fitted points: within a few thousandths.
void expectShiftNear(const std::vector<Recorded>& calls, cv::Point2d centre, cv::Point2d end,
                     double radius, float strength) {
  ASSERT_EQ(calls.size(), 1u);
  const Recorded& g = calls[0];
  EXPECT_EQ(g.kind, Kind::ShiftLandmarks);
  EXPECT_NEAR(g.centre.x, centre.x, 2e-3);
  EXPECT_NEAR(g.centre.y, centre.y, 2e-3);
  EXPECT_NEAR(g.end.x, end.x, 2e-3);
  EXPECT_NEAR(g.end.y, end.y, 2e-3);
  EXPECT_NEAR(g.radius, radius, 2e-3);
  EXPECT_FLOAT_EQ(g.strength, strength);
}

class ReshapeFormula : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(ReshapeFormula, HandsTheWorkersTheRegionsOfItsFormulas) {
  FaceBeautyProcess engine;
  ASSERT_TRUE(engine.setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(1))));
  ASSERT_TRUE(engine.setLandmarks(pelmar::test::syntheticFrontalFace(1)));
  Recorder rec;
  cv::Mat out;
  LandmarkList outPts;
  ASSERT_TRUE((engine.*GetParam().op)(out, outPts, GetParam().x));
  expectCalls(rec.calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Frontal, ReshapeFormula, ::testing::ValuesIn(formulaCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The eye opening's arch and lower curve of each eye. wL = wR = 40 / 5 = 8, hL = hR =
// (218 - 184) / 10 = 3.4: left span 140 - 17.6 = 122.4 ... 180 + 4.8 = 184.8, arch through
// (150, 203 - 10.2) and (160, 200 - 10.2), lower curve through P66 and (160, (218 + 212) / 2);
// right span 215.2 ... 277.6, arch through (240, 189.8) and (250, 192.8), lower curve through
// P79 and (240, 215). The strength follows the iris search (checked where that is tested).
TEST(EyeOpeningFormula, ArchAndLowerCurveOfEachEye) {
  FaceBeautyProcess engine;
  const LandmarkList p = pelmar::test::syntheticFrontalFace(1);
  const cv::Size size = pelmar::test::syntheticFaceSize(1);
  ASSERT_TRUE(engine.setImage(pelmar::test::texturedPicture(size)));
  ASSERT_TRUE(engine.setLandmarks(p));
  ASSERT_TRUE(engine.setSegMask(pelmar::test::eyeLabels(p, size, 6)));
  Recorder rec;
  cv::Mat out, labels;
  LandmarkList outPts;
  ASSERT_TRUE(engine.openEyesForDoubleEyelid(out, labels, outPts));
  const std::vector<Recorded>& got = rec.calls();
  const CurveSpec arch[2] = {{63, {122, 210}, {153, 191}, {184, 208}},
                             {63, {215, 210}, {246, 191}, {277, 209}}};
  const CurveSpec lower[2] = {{63, {122, 209}, {153, 213}, {184, 210}},
                              {63, {215, 210}, {246, 214}, {277, 209}}};
  ASSERT_EQ(got.size(), 2u);
  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
    EXPECT_EQ(got[eye].kind, Kind::ColLayer);
    EXPECT_LE(got[eye].strength, -11.4f);
    EXPECT_GE(got[eye].strength, -57.f);
    EXPECT_FLOAT_EQ(got[eye].strength, got[0].strength);
    expectCurve(got[eye].starts, arch[eye], false);
    expectCurve(got[eye].ends, lower[eye], false);
  }
}

// The engine set up with a profile facing larger x and its contour table from `silhouette`.
void analyseProfile(FaceBeautyProcess& engine, const pelmar::test::SyntheticProfile& s,
                    const cv::Mat& silhouette) {
  ASSERT_TRUE(engine.setImage(s.picture));
  ASSERT_TRUE(engine.setLandmarks(s.points));
  ASSERT_EQ(engine.getFaceDirection(), 2);
  ASSERT_TRUE(engine.buildProfile(silhouette));
}

// Side-face nose warps on the profile facing larger x with a straight front edge at column 300:
// the tip T is (300, P53.y = 250) (the earlier row of the tie). Hooked nose: M = (T + P58) / 2 =
// (272.7222, 265) with P58 (245.4444, 280); q = (T.x - M.x) / 4 = 6.8194, a lens 4q wide and
// 3|q| high each way, strength -x / 2; then a shift from (T.x, M.y) by (0.4 G, 0.8 G), G = 6|q|.
// Nose height: U = (300, P51.y), D = (300, (P60.y + P87.y) / 2 = 298), P57.x = 232.2222 and its
// mirror 367.7778 about the tip, strength x / 5.
TEST(SideNoseFormula, HookedNoseAndNoseHeightOnAStraightFrontEdge) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2);
  cv::Mat silhouette = cv::Mat::zeros(s.silhouette.size(), CV_8UC1);
  silhouette.colRange(20, 301).setTo(255);
  FaceBeautyProcess engine;
  ASSERT_NO_FATAL_FAILURE(analyseProfile(engine, s, silhouette));
  using K = Kind;
  struct Case {
    const char* name;
    Op op;
    std::vector<Expected> calls;
    float x;
  };
  // clang-format off
  const Case cases[] = {
      {"hooked nose", &FaceBeautyProcess::applySideHookedNose,
       {scale(K::Col, -20.0f, {56, {245, 265}, {273, 244}, {300, 265, true}},
              {56, {245, 264}, {273, 285}, {300, 265, true}}),
        shiftLandmarks({300.0, 265.0}, {316.3666687011719, 297.73333740234375},
                       40.91666793823242f, 40.0f)}, 40.f},
      // x < 0: strength -x / 2 = 20 on the same lens, the offset (0.4 G, 0.8 G) negated.
      {"hooked nose, x < 0", &FaceBeautyProcess::applySideHookedNose,
       {scale(K::Col, 20.0f, {56, {245, 265}, {273, 244}, {300, 265, true}},
              {56, {245, 264}, {273, 285}, {300, 265, true}}),
        shiftLandmarks({300.0, 265.0}, {283.6333312988281, 232.26666259765625},
                       40.91666793823242f, 40.0f)}, -40.f},
      {"nose height", &FaceBeautyProcess::applySideNoseHeight,
       {scale(K::Row, 8.0f, {99, {300, 200}, {232, 249}, {300, 298, true}},
              {99, {300, 200}, {367, 249}, {300, 298, true}})}, 40.f},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    cv::Mat out;
    LandmarkList outPts;
    ASSERT_TRUE((engine.*c.op)(out, outPts, c.x));
    expectCalls(rec.calls(), c.calls);
  }
}

// The side nose operations on the profile with a real nose, facing larger x (direction 2).
// The contour is the drawn front edge on every row read here: forehead and bridge 280 down to
// row 238, a rise of one column per row to the flat tip at 298 (rows 256 ... 262; the row where
// the rise meets the tip smooths to 297.67), the edge back at (286, 298) under the nose.
// T = (298, 257): the first row from P53.y = 250 on with the largest x. R = the contour at
// max(P51.y, T.y - (P54.y - P51.y)) = row 200: (280, 200). U and D of nose height: rows P51.y
// = 200 and (P60.y + P87.y) / 2 = 298; of nose wings: rows P53.y = 250 and 298. Wing landmark
// P57.x = 232.2222.
TEST(SideNoseFormula, OperationsOnAProfileWithARealNose) {
  const pelmar::test::SyntheticProfile s =
      pelmar::test::syntheticProfile(2, 1.0, pelmar::test::noseFrontEdge());
  FaceBeautyProcess engine;
  ASSERT_NO_FATAL_FAILURE(analyseProfile(engine, s, s.silhouette));
  LandmarkList p;
  engine.getLandmarks(p);
  ASSERT_EQ(p.size(), 136u);
  ASSERT_EQ(p[134], cv::Point2d(298, 261)) << "the tip's last row of 298 between P52 and P60";

  using K = Kind;
  struct Case {
    const char* name;
    Op op;
    std::vector<Expected> calls;
    float x;
  };
  // clang-format off
  const Case scaling[] = {
      // Curve A through U (280, 200), (P57.x, T.y), D (286, 298); curve B through the wing point
      // mirrored about the tip, 2 T.x - P57.x = 363.7778; both vertical at U and D. Strength
      // x / 5 with A as the start.
      {"nose height", &FaceBeautyProcess::applySideNoseHeight,
       {scale(K::Row, 8.0f, {99, {280, 200}, {231, 249}, {286, 298, true}},
              {99, {280, 200}, {363, 249}, {286, 298, true}})}, 40.f},
      {"nose height, x < 0", &FaceBeautyProcess::applySideNoseHeight,
       {scale(K::Row, -8.0f, {99, {280, 200}, {231, 249}, {286, 298, true}},
              {99, {280, 200}, {363, 249}, {286, 298, true}})}, -40.f},
      // Inner curve I through U (292, 250), (W, T.y), D with W = P57.x - (T.x - P57.x) / 2 =
      // 199.3333; profile curve O through U, T, D. Strength -x / 5 with I as the start.
      {"nose wings", &FaceBeautyProcess::applySideNoseWings,
       {scale(K::Row, -8.0f, {49, {292, 250}, {135, 274}, {286, 298, true}},
              {49, {292, 250}, {299, 274}, {286, 298, true}})}, 40.f},
      {"nose wings, x < 0", &FaceBeautyProcess::applySideNoseWings,
       {scale(K::Row, 8.0f, {49, {292, 250}, {135, 274}, {286, 298, true}},
              {49, {292, 250}, {299, 274}, {286, 298, true}})}, -40.f},
      // Columella: r = 0.23 |T.y - P52.y| = 7.36, from T by 0.6 r toward the front, strength x.
      {"columella", &FaceBeautyProcess::applySideColumella,
       {shiftLandmarks({298, 257}, {302.416, 257}, 7.36f, 40.f)}, 40.f},
      {"columella, x < 0", &FaceBeautyProcess::applySideColumella,
       {shiftLandmarks({298, 257}, {302.416, 257}, 7.36f, -40.f)}, -40.f},
  };
  // clang-format on
  for (const Case& c : scaling) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    cv::Mat out;
    LandmarkList outPts;
    ASSERT_TRUE((engine.*c.op)(out, outPts, c.x));
    expectCalls(rec.calls(), c.calls);
  }

  // The bridge circles, computed in single precision: within a few thousandths.
  struct Circle {
    const char* name;
    Op op;
    float x;
    cv::Point2d centre, end;
    double radius;
    float strength;
  };
  const Circle circles[] = {
      // Hump: Q = (4 T + R) / 5 = (294.4, 245.6); the arc's inner point for R, Q: mid (287.2,
      // 222.8), L = |R Q| = 47.8197, g = 45.6 / 14.4, P = mid + (-g L / 4, L / 4) = (249.3428,
      // 234.7549). The circle through R, Q, P, pushed by (r / 4, -r / 4) whatever the sign of x.
      {"hump",
       &FaceBeautyProcess::applySideNoseHump,
       40,
       {275.1372f, 226.6093f},
       {281.8997f, 219.8468f},
       27.05f,
       12},
      {"hump, x < 0",
       &FaceBeautyProcess::applySideNoseHump,
       -40,
       {275.1372f, 226.6093f},
       {281.8997f, 219.8468f},
       27.05f,
       12},
      // Straight nose: the candidates in rows T.y - 11 ... T.y lie on the rise, whose lines to R
      // grow flatter toward the tip, so S = T; the bridge (rows 200 ... 257) lies behind the
      // chord R S on every row, so the chord stays. P = mid (289, 228.5) + (-g L / 4, L / 4)
      // with L = |R S| = 59.7746, g = 57 / 18: (241.6785, 243.4436). Pushed by
      // sgn(x) (r / 4, -r / 4).
      {"straight nose",
       &FaceBeautyProcess::applySideStraightNose,
       40,
       {273.9215f, 233.2616f},
       {282.3746f, 224.8085f},
       33.8125f,
       12},
      {"straight nose, x < 0",
       &FaceBeautyProcess::applySideStraightNose,
       -40,
       {273.9215f, 233.2616f},
       {265.4683f, 241.7148f},
       33.8125f,
       12},
  };
  for (const Circle& c : circles) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    cv::Mat out;
    LandmarkList outPts;
    ASSERT_TRUE((engine.*c.op)(out, outPts, c.x));
    expectShiftNear(rec.calls(), c.centre, c.end, c.radius, c.strength);
  }
}

// Straight nose where the chord is replaced: a bridge straight at column 280 down to row 218
// (behind the chord), then rising one column per row to a flat tip at 300 from row 238 (the
// rows where the pieces meet smooth to 280.33 and 299.67). T = (300, 250): the tip is flat
// from P53.y on. R = (280, 200); the candidates (rows 239 ... 250) all lie at 300, so the
// flattest line from R goes to the first, S = (300, 239). Distances to the chord R S, times
// |S - R|: 20 y - 39 x + 6920, largest (347) at row 218 (k = 18); no sign change above it,
// so lower = 0; below it row 237 (x 299) is the first on the other side (-1), so upper = 37.
// (237 - 200) / (239 - 200) > 0.5: the stretch replaces the chord, S = (299, 237). P = mid
// (289.5, 218.5) + (-g L / 4, L / 4) with L = |R S| = 41.5933, g = 37 / 19: (269.2506,
// 228.8983); the circle through R, S, P: centre (287.8262, 219.3595), r = 20.8816.
TEST(SideNoseFormula, StraightNoseTakesTheStretchBetweenSignChanges) {
  const pelmar::test::FrontEdge edge = {{0, 280},   {218, 280}, {238, 300}, {262, 300},
                                        {286, 276}, {300, 290}, {306, 290}, {318, 280},
                                        {337, 286}, {380, 272}, {405, 236}, {460, 228}};
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2, 1.0, edge);
  FaceBeautyProcess engine;
  ASSERT_NO_FATAL_FAILURE(analyseProfile(engine, s, s.silhouette));
  for (float x : {40.f, -40.f}) {
    SCOPED_TRACE(x);
    Recorder rec;
    cv::Mat out;
    LandmarkList outPts;
    ASSERT_TRUE(engine.applySideStraightNose(out, outPts, x));
    const cv::Point2d c(287.8262, 219.3595);
    const double q = (x > 0 ? 1 : -1) * 20.8816 / 4;  // sgn(x) (r / 4, -r / 4)
    expectShiftNear(rec.calls(), c, c + cv::Point2d(q, -q), 20.8816, 12);
  }
}

}  // namespace
