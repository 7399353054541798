// Retouch layers, region masks, blend sliders and brushes of the engine.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "FaceBeautyRetouch.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"
#include "LogCapture.h"
#include "RetouchProbe.h"
#include "SkinFace.h"
#include "SyntheticFace.h"

using pelmar::test::LogCapture;

namespace {

using pelmar::test::syntheticFaceSize;
using pelmar::test::syntheticFrontalFace;
using pelmar::test::texturedPicture;
using Polygon = std::vector<cv::Point>;

bool same(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  return cv::norm(a, b, cv::NORM_INF) == 0;
}

// The synthetic face with its nose (P51 .. P54) stretched to `noseLength` pixels.
LandmarkList faceWithNose(double noseLength, double scale = 1.0) {
  LandmarkList p = syntheticFrontalFace(scale);
  p[54].y = p[51].y + noseLength;
  return p;
}

// An engine on a textured picture of the synthetic face.
struct Engine {
  FaceBeautyProcess e;
  cv::Mat base;
  LandmarkList pts;
  explicit Engine(LandmarkList points = syntheticFrontalFace(),
                  cv::Mat picture = texturedPicture(syntheticFaceSize(1.0)))
      : base(picture), pts(std::move(points)) {
    e.setImage(base);
    e.setLandmarks(pts);
  }
  void prepareAll() {
    e.prepareBrightenLayer();
    e.prepareEyeBagLayer();
    e.prepareWhiteningLayers({255, 255, 255}, {147, 120, 48}, {147, 120, 48});
    e.prepareWrinkleLayer();
    e.prepareDarkCircleLayer();
    e.prepareBrightEyeLayers();
    e.prepareAegyoSalLayer();
    e.prepareAppleCheekMask();
    e.prepareChinFillMask();
    e.prepareDarkCircleMask();
    e.prepareEyeBagMask();
    e.prepareTearTroughMask();
    e.preparePhiltrumMask();
  }
};

cv::Point at(const cv::Point2d& p) { return {int(p.x), int(p.y)}; }

cv::Mat fillAndBlur(cv::Size size, const std::vector<Polygon>& polys, int n) {
  cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
  for (const Polygon& poly : polys) {
    cv::Mat one = cv::Mat::zeros(size, CV_8UC1);
    cv::fillPoly(one, std::vector<Polygon>{poly}, cv::Scalar(255));
    m |= one;
  }
  if (n > 1) cv::blur(m, m, {n, n});
  return m;
}

// ---- Face kernel and region masks --------------------------------------------------------------

TEST(FaceKernel, FromNoseLength) {
  for (auto [length, k] : std::vector<std::pair<double, int>>{{30, 11}, {33, 11}, {36, 13}}) {
    EXPECT_EQ(fbretouch::faceKernel(faceWithNose(length)), k) << "nose " << length;
  }
}

// The two polygons of a region mask and its blur, worked out by hand on the synthetic face
// (P33 (130, 178), eye ring P66 (140, 210), P70 (180, 210), P71 (170, 216), P72 (160, 218),
// P73 (150, 216), P55 (190, 212); mirrored on the right; P52.y = 225, P53.y = 250).
struct MaskCase {
  double noseLength;  // P54.y = 200 + noseLength
  Polygon left, right;
  int blur;
};

// Vertices 2 ... 6 (the eye ring) one row lower: what an offset one too large would give.
Polygon ringOneLower(Polygon poly, size_t first, size_t last) {
  for (size_t i = first; i <= last; ++i) poly[i].y += 1;
  return poly;
}

TEST(RegionMasks, DarkCircleOffsetAndBlurFollowTheKernel) {
  // Eye-ring points down by d = int(K / 2), P55 / P65, and two points at m = 237.5 -> 237;
  // blur odd(d).
  const MaskCase cases[] = {
      // nose 30: K = 11, d = 5, blur 5
      {30,
       {{130, 210},
        {140, 215},
        {150, 221},
        {160, 223},
        {170, 221},
        {180, 215},
        {190, 212},
        {170, 237},
        {140, 237}},
       {{270, 210},
        {260, 215},
        {250, 221},
        {240, 223},
        {230, 221},
        {220, 215},
        {210, 212},
        {230, 237},
        {260, 237}},
       5},
      // nose 36: K = 13, d = 6, blur 7
      {36,
       {{130, 210},
        {140, 216},
        {150, 222},
        {160, 224},
        {170, 222},
        {180, 216},
        {190, 212},
        {170, 237},
        {140, 237}},
       {{270, 210},
        {260, 216},
        {250, 222},
        {240, 224},
        {230, 222},
        {220, 216},
        {210, 212},
        {230, 237},
        {260, 237}},
       7},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE("nose " + std::to_string(c.noseLength));
    Engine t(faceWithNose(c.noseLength));
    ASSERT_TRUE(t.e.prepareDarkCircleMask());
    const cv::Mat& mask = FaceBeautyRetouchProbe(t.e).darkCircleMask();
    const cv::Size size = t.base.size();
    EXPECT_TRUE(same(mask, fillAndBlur(size, {c.left, c.right}, c.blur)));
    EXPECT_FALSE(same(mask, fillAndBlur(size, {c.left, c.right}, c.blur + 2)));
    EXPECT_FALSE(same(mask, fillAndBlur(size, {ringOneLower(c.left, 1, 5), c.right}, c.blur)));
    EXPECT_FALSE(same(mask, fillAndBlur(size, {c.left, ringOneLower(c.right, 1, 5)}, c.blur)));
  }
}

TEST(RegionMasks, EyeBagSizesFollowTheKernel) {
  // a = int(0.4 K), b = int(0.7 K), e = 0.5 P54.y + 0.5 P53.y; vertex 5 at (185, P70.y + a)
  // on the left, (215, P65.y + a) on the right; blur odd(b).
  const MaskCase cases[] = {
      // nose 30: K = 11, a = 4, b = 7, e = 240, blur 7
      {30,
       {{130, 214}, {150, 227}, {160, 229}, {170, 227}, {185, 214}, {170, 240}, {150, 240}},
       {{270, 214}, {250, 227}, {240, 229}, {230, 227}, {215, 216}, {230, 240}, {250, 240}},
       7},
      // nose 9: K = 3, a = 1, b = 2, e = 229.5 -> 229, blur 3
      {9,
       {{130, 211}, {150, 219}, {160, 221}, {170, 219}, {185, 211}, {170, 229}, {150, 229}},
       {{270, 211}, {250, 219}, {240, 221}, {230, 219}, {215, 213}, {230, 229}, {250, 229}},
       3},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE("nose " + std::to_string(c.noseLength));
    Engine t(faceWithNose(c.noseLength));
    ASSERT_TRUE(t.e.prepareEyeBagMask());
    const cv::Mat& mask = FaceBeautyRetouchProbe(t.e).eyeBagMask();
    const cv::Size size = t.base.size();
    EXPECT_TRUE(same(mask, fillAndBlur(size, {c.left, c.right}, c.blur)));
    EXPECT_FALSE(same(mask, fillAndBlur(size, {c.left, c.right}, c.blur + 2)));
    EXPECT_FALSE(same(mask, fillAndBlur(size, {ringOneLower(c.left, 1, 3), c.right}, c.blur)));
    EXPECT_FALSE(same(mask, fillAndBlur(size, {c.left, ringOneLower(c.right, 4, 4)}, c.blur)));
  }
}

TEST(RegionMasks, ChinVerticesMoveByHalfTheKernel) {
  Engine t(faceWithNose(30));  // K = 11, h = 5.5
  ASSERT_TRUE(t.e.prepareChinFillMask());
  const LandmarkList& p = t.pts;
  auto chin = [&p](double h) {
    auto v = [](double x, double y) { return cv::Point(int(x), int(y)); };
    return Polygon{v(p[95].x, p[95].y + h), v(p[13].x, p[13].y - h), v(p[16].x, p[16].y - h),
                   v(p[19].x, p[19].y - h), v(p[91].x, p[91].y + h), v(p[93].x, p[93].y + h)};
  };
  const cv::Mat& mask = FaceBeautyRetouchProbe(t.e).chinFillMask();
  EXPECT_TRUE(same(mask, fillAndBlur(t.base.size(), {chin(5.5)}, 11)));
  EXPECT_FALSE(same(mask, fillAndBlur(t.base.size(), {chin(5)}, 11)));  // P16.y = 380
  EXPECT_FALSE(same(mask, fillAndBlur(t.base.size(), {chin(5.5)}, 9)));
}

TEST(RegionMasks, PhiltrumWidthSetsTheBlur) {
  // dx = 2: 3 x 3; dx = 0 would give 1, but a blur sized from the face is at least 3 x 3, so
  // the ridges never keep hard edges.
  struct Case {
    double p86x, p88x, p59x, p61x;
    bool narrow;
  };
  for (const Case& c : {Case{199, 201, 197, 203, true}, Case{190, 210, 193, 207, false}}) {
    LandmarkList p = syntheticFrontalFace();
    p[86].x = c.p86x;
    p[88].x = c.p88x;
    p[59].x = c.p59x;
    p[61].x = c.p61x;
    Engine t(p);
    ASSERT_TRUE(t.e.preparePhiltrumMask());
    const cv::Mat& mask = FaceBeautyRetouchProbe(t.e).philtrumMask();
    ASSERT_GT(cv::countNonZero(mask), 0);
    cv::Mat soft = (mask > 0) & (mask < 255);
    SCOPED_TRACE(c.narrow ? "dx = 0" : "dx = 2");
    EXPECT_GT(cv::countNonZero(soft), 0);
    // A 3 x 3 box leaves no value below 255 / 9 except 0.
    double lo = 255;
    for (int y = 0; y < mask.rows; ++y)
      for (int x = 0; x < mask.cols; ++x)
        if (soft.at<uchar>(y, x)) lo = std::min(lo, double(mask.at<uchar>(y, x)));
    EXPECT_GE(lo, 28);
  }
}

TEST(RegionMasks, RepeatableUnionsOfBothSides) {
  Engine t;
  using Prep = bool (FaceBeautyProcess::*)();
  for (Prep prep :
       {&FaceBeautyProcess::prepareAppleCheekMask, &FaceBeautyProcess::prepareTearTroughMask,
        &FaceBeautyProcess::prepareDarkCircleMask, &FaceBeautyProcess::prepareEyeBagMask}) {
    ASSERT_TRUE((t.e.*prep)());
  }
  FaceBeautyRetouchProbe probe(t.e);
  for (const cv::Mat* m : {&probe.appleCheekMask(), &probe.tearTroughMask(),
                           &probe.darkCircleMask(), &probe.eyeBagMask()}) {
    ASSERT_EQ(m->type(), CV_8UC1);
    ASSERT_EQ(m->size(), t.base.size());
    // Both sides are present: the mask has pixels on either side of the face midline.
    EXPECT_GT(cv::countNonZero((*m)(cv::Rect(0, 0, 200, m->rows))), 0);
    EXPECT_GT(cv::countNonZero((*m)(cv::Rect(200, 0, 200, m->rows))), 0);
  }
  const cv::Mat before = probe.darkCircleMask().clone();
  t.e.prepareDarkCircleMask();
  EXPECT_TRUE(same(before, probe.darkCircleMask()));
}

TEST(RegionMasks, RefuseWithoutAFace) {
  FaceBeautyProcess e;
  e.setImage(texturedPicture({100, 100}));
  LogCapture log;
  EXPECT_FALSE(e.prepareAppleCheekMask());
  EXPECT_FALSE(e.preparePhiltrumMask());
  EXPECT_TRUE(log.contains(google::GLOG_ERROR, "no analysed face"));
  EXPECT_TRUE(FaceBeautyRetouchProbe(e).appleCheekMask().empty());
}

// ---- Layers ------------------------------------------------------------------------------------

TEST(RetouchLayers, WrinkleLayerIsExactly128OnAFlatPicture) {
  Engine t(syntheticFrontalFace(), cv::Mat(syntheticFaceSize(1.0), CV_8UC3, {90, 140, 200}));
  ASSERT_TRUE(t.e.prepareWrinkleLayer());
  const cv::Mat& w = FaceBeautyRetouchProbe(t.e).wrinkleLayer();
  ASSERT_EQ(w.type(), CV_32FC3);
  double lo, hi;
  cv::minMaxLoc(w.reshape(1), &lo, &hi);
  EXPECT_EQ(lo, 128.0);
  EXPECT_EQ(hi, 128.0);
}

TEST(RetouchLayers, WrinkleLayerHoldsTheDetailOverTheSmoothedBase) {
  Engine t;
  ASSERT_TRUE(t.e.prepareWrinkleLayer());
  const cv::Mat& w = FaceBeautyRetouchProbe(t.e).wrinkleLayer();
  const cv::Mat s = fbretouch::smoothed(t.base, 2);
  cv::Mat b, sf;
  t.base.convertTo(b, CV_32FC3);
  s.convertTo(sf, CV_32FC3);
  EXPECT_EQ(cv::norm(w - (b - sf + cv::Scalar::all(128)), cv::NORM_INF), 0.0);
}

TEST(RetouchLayers, WhiteOverlayAndIdenticalToneLayers) {
  cv::Mat picture(40, 40, CV_8UC3);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) picture.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uchar(x * 6 + y % 2));
  picture.at<cv::Vec3b>(0, 0) = {100, 128, 129};
  Engine t(syntheticFrontalFace(0.05), picture);
  ASSERT_TRUE(t.e.prepareWhiteningLayers({255, 255, 255}, {147, 120, 48}, {147, 120, 48}));
  FaceBeautyRetouchProbe probe(t.e);
  EXPECT_EQ(probe.whiteLayer().at<cv::Vec3b>(0, 0), cv::Vec3b(199, 255, 255));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int v = picture.at<cv::Vec3b>(y, x)[c];
        ASSERT_EQ(probe.whiteLayer().at<cv::Vec3b>(y, x)[c], v > 128 ? 255 : (255 * v) >> 7);
      }
    }
  }
  EXPECT_TRUE(same(probe.toneLayerPos(), probe.toneLayerNeg()));
  EXPECT_TRUE(same(probe.toneLayerPos(), overlayColor(picture, {147, 120, 48})));
}

TEST(RetouchLayers, BrightEyeLayersRefreshTheBrightenLayerIdentically) {
  Engine t;
  ASSERT_TRUE(t.e.prepareBrightEyeLayers());
  const cv::Mat first = FaceBeautyRetouchProbe(t.e).brightenLayer().clone();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(t.e.prepareBrightenLayer());
  EXPECT_TRUE(same(first, FaceBeautyRetouchProbe(t.e).brightenLayer()));

  // The bright-eye layer differs from the base only around the eyes.
  cv::Mat out;
  ASSERT_TRUE(t.e.applyBrightEyes(out, 100));  // x = 100 shows the layer itself
  cv::Mat diff;
  cv::absdiff(out, t.base, diff);
  cv::Mat changed;
  cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
  const cv::Rect box = cv::boundingRect(changed > 0);
  const int k = fbretouch::faceKernel(t.pts);
  EXPECT_GE(box.x, 140 - k);
  EXPECT_LE(box.br().x, 260 + k + 1);
  EXPECT_GE(box.y, 200 - k);
  EXPECT_LE(box.br().y, 218 + k + 1);
}

TEST(RetouchLayers, DarkCircleLayerWithANarrowCheekUsesTheSkinColour) {
  // P56.x - int(P72.x) below 2: no cheek sample, so the mean colour is the skin's (the facial
  // skin mask's mean, truncated), never black, and the layer is
  // 0.15 base + 0.85 clamp(skin + 2 (base - smoothed) + 1).
  LandmarkList p = syntheticFrontalFace();
  p[56].x = p[72].x + 1;
  Engine t(p);
  ASSERT_TRUE(t.e.prepareDarkCircleLayer());
  const cv::Mat s = fbretouch::smoothed(t.base, 2);
  const cv::Scalar skin = cv::mean(t.base, faceSkinMask(t.base, p));
  cv::Mat b16, s16, x;
  t.base.convertTo(b16, CV_16S);
  s.convertTo(s16, CV_16S);
  const cv::Scalar lift(int(skin[0]) + 1, int(skin[1]) + 1, int(skin[2]) + 1);
  cv::Mat(2 * (b16 - s16) + lift).convertTo(x, CV_8U);
  cv::Mat expected;
  cv::addWeighted(t.base, 0.15, x, 0.85, 0, expected);
  EXPECT_TRUE(same(FaceBeautyRetouchProbe(t.e).darkCircleLayer(), expected));
}

TEST(RetouchLayers, AegyoSalShadesOnlyTheBandsBelowTheLowerLids) {
  Engine t(
      faceWithNose(30));  // K' = 11: a = 3, c = 1, D = 1, blurs 3 and 3 (1 raised to the floor)
  ASSERT_TRUE(t.e.prepareAegyoSalLayer());
  const cv::Mat& layer = FaceBeautyRetouchProbe(t.e).aegyoSalLayer();
  cv::Mat diff, changed;
  cv::absdiff(layer, t.base, diff);
  cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
  ASSERT_GT(cv::countNonZero(changed), 0);
  const cv::Rect box = cv::boundingRect(changed > 0);
  // Lower lids lie at rows 210 .. 218; the band is a + c = 4 below, widened by the 3 x 3 blur.
  EXPECT_GE(box.y, 210 + 3 - 1);
  EXPECT_LE(box.br().y, 218 + 4 + 2);
  EXPECT_GE(box.x, 140 - 1);
  EXPECT_LE(box.br().x, 260 + 2);
}

TEST(RetouchLayers, RefuseWithoutAPicture) {
  FaceBeautyProcess e;
  LogCapture log;
  EXPECT_FALSE(e.prepareBrightenLayer());
  EXPECT_FALSE(e.prepareWhiteningLayers({255, 255, 255}, {1, 2, 3}, {1, 2, 3}));
  EXPECT_FALSE(e.prepareAegyoSalLayer());
  EXPECT_FALSE(log.messages(google::GLOG_ERROR).empty());
  EXPECT_TRUE(FaceBeautyRetouchProbe(e).brightenLayer().empty());
}

// ---- Slider operations ------------------------------------------------------------------------

using Slider = bool (FaceBeautyProcess::*)(cv::Mat&, float);

struct SliderCase {
  const char* name;
  Slider op;
};

const std::vector<SliderCase>& maskedSliders() {
  static const std::vector<SliderCase> c = {
      {"applyAppleCheek", &FaceBeautyProcess::applyAppleCheek},
      {"applyChinFill", &FaceBeautyProcess::applyChinFill},
      {"applyTearTroughFill", &FaceBeautyProcess::applyTearTroughFill},
      {"applyPhiltrumDeepen", &FaceBeautyProcess::applyPhiltrumDeepen},
      {"applyDarkCircleRemoval", &FaceBeautyProcess::applyDarkCircleRemoval},
      {"applyEyeBagRemoval", &FaceBeautyProcess::applyEyeBagRemoval}};
  return c;
}

TEST(BlendSliders, ZeroIsTheIdentityAndNonZeroChangesThePicture) {
  Engine t;
  t.prepareAll();
  std::vector<SliderCase> all = maskedSliders();
  all.push_back({"applyBrightEyes", &FaceBeautyProcess::applyBrightEyes});
  all.push_back({"applyAegyoSal", &FaceBeautyProcess::applyAegyoSal});
  all.push_back({"applySkinBuffing", &FaceBeautyProcess::applySkinBuffing});
  all.push_back({"prepareBuffingBrushImage", &FaceBeautyProcess::prepareBuffingBrushImage});
  for (const SliderCase& c : all) {
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(9));
    EXPECT_TRUE((t.e.*c.op)(out, 0.f)) << c.name;
    EXPECT_TRUE(same(out, t.base)) << c.name;
    EXPECT_NE(out.data, t.base.data) << c.name;
    EXPECT_TRUE((t.e.*c.op)(out, 60.f)) << c.name;
    EXPECT_FALSE(same(out, t.base)) << c.name;
  }
  cv::Mat out;
  EXPECT_TRUE(t.e.applyWhitening(out, 0, 0));
  EXPECT_TRUE(same(out, t.base));
}

TEST(BlendSliders, MaskedLayersReturnTheBaseWithoutMaskOrLayer) {
  struct Prep {
    const char* name;
    std::function<void(FaceBeautyProcess&)> layer, mask;
  };
  const std::vector<Prep> preps = {
      {"applyAppleCheek", [](auto& e) { e.prepareBrightenLayer(); },
       [](auto& e) { e.prepareAppleCheekMask(); }},
      {"applyChinFill", [](auto& e) { e.prepareBrightenLayer(); },
       [](auto& e) { e.prepareChinFillMask(); }},
      {"applyTearTroughFill", [](auto& e) { e.prepareBrightenLayer(); },
       [](auto& e) { e.prepareTearTroughMask(); }},
      {"applyPhiltrumDeepen", [](auto& e) { e.prepareBrightenLayer(); },
       [](auto& e) { e.preparePhiltrumMask(); }},
      {"applyDarkCircleRemoval", [](auto& e) { e.prepareDarkCircleLayer(); },
       [](auto& e) { e.prepareDarkCircleMask(); }},
      {"applyEyeBagRemoval", [](auto& e) { e.prepareEyeBagLayer(); },
       [](auto& e) { e.prepareEyeBagMask(); }}};
  for (size_t i = 0; i < preps.size(); ++i) {
    const SliderCase& c = maskedSliders()[i];
    for (int which = 0; which < 2; ++which) {
      Engine t;
      (which == 0 ? preps[i].layer : preps[i].mask)(t.e);
      LogCapture log;
      cv::Mat out;
      EXPECT_FALSE((t.e.*c.op)(out, 99.f))
          << c.name << (which == 0 ? " without mask" : " no layer");
      EXPECT_TRUE(same(out, t.base)) << c.name;
      EXPECT_TRUE(log.contains(google::GLOG_ERROR, which == 0 ? "region mask" : "layer")) << c.name;
    }
  }
}

TEST(BlendSliders, WholeLayersAndWhiteningReturnTheBaseWithoutTheirLayer) {
  Engine t;
  LogCapture log;
  cv::Mat out;
  EXPECT_FALSE(t.e.applyBrightEyes(out, 50));
  EXPECT_TRUE(same(out, t.base));
  EXPECT_FALSE(t.e.applyAegyoSal(out, 50));
  EXPECT_TRUE(same(out, t.base));
  EXPECT_FALSE(t.e.applyWhitening(out, 50, -20));
  EXPECT_TRUE(same(out, t.base));
  EXPECT_EQ(log.messages(google::GLOG_ERROR).size(), 3u);

  // A layer left from a picture of another size is not used either.
  t.e.prepareAegyoSalLayer();
  t.e.setImage(texturedPicture({200, 230}));
  EXPECT_FALSE(t.e.applyAegyoSal(out, 50));
  EXPECT_EQ(out.size(), cv::Size(200, 230));
}

TEST(BlendSliders, MaskedLayerMovesTheRegionByTheSliderWeight) {
  Engine t;
  t.e.prepareBrightenLayer();
  t.e.prepareAppleCheekMask();
  FaceBeautyRetouchProbe probe(t.e);
  const cv::Mat t1 = maskBlend(t.base, probe.brightenLayer(), probe.appleCheekMask());
  cv::Mat out;
  ASSERT_TRUE(t.e.applyAppleCheek(out, 1 / 0.008f));  // a = 1: the mask blend itself
  EXPECT_LE(cv::norm(out, t1, cv::NORM_INF), 1.0);
  ASSERT_TRUE(t.e.applyAppleCheek(out, 99));  // 79.2 % of the way
  cv::Mat expected;
  cv::addWeighted(t.base, 1 - 0.792, t1, 0.792, 0, expected);
  EXPECT_LE(cv::norm(out, expected, cv::NORM_INF), 1.0);
  // Outside the mask nothing moves.
  const cv::Mat outside = probe.appleCheekMask() == 0;
  cv::Mat diff;
  cv::absdiff(out, t.base, diff);
  EXPECT_EQ(cv::norm(diff, cv::NORM_INF, outside), 0.0);
}

TEST(BlendSliders, PhiltrumDeepenDarkensForNegativeValues) {
  Engine t(syntheticFrontalFace(), cv::Mat(syntheticFaceSize(1.0), CV_8UC3, {20, 20, 20}));
  t.e.prepareBrightenLayer();
  t.e.preparePhiltrumMask();
  cv::Mat out;
  ASSERT_TRUE(t.e.applyPhiltrumDeepen(out, -99));
  double lo, hi;
  cv::minMaxLoc(out.reshape(1), &lo, &hi);
  EXPECT_LT(lo, 20);
  EXPECT_EQ(hi, 20);
}

TEST(BlendSliders, WhiteningWeightsByHand) {
  // Base 100 everywhere; tone colour (147, 120, 48) overlays 100 to (114, 93, 37), white to 199.
  Engine t(syntheticFrontalFace(0.1), cv::Mat(46, 40, CV_8UC3, cv::Scalar::all(100)));
  t.e.prepareWhiteningLayers({255, 255, 255}, {147, 120, 48}, {147, 120, 48});
  struct Case {
    float strength, tone;
    cv::Vec3b expected;
  };
  for (const Case& c : {Case{0, -99, {96, 102, 119}},     // 1.297 base - 0.297 tone
                        Case{0, 99, {104, 98, 81}},       // 0.703 base + 0.297 tone
                        Case{99, 0, {129, 129, 129}}}) {  // 0.703 base + 0.297 white
    cv::Mat out;
    ASSERT_TRUE(t.e.applyWhitening(out, c.strength, c.tone));
    EXPECT_EQ(out.at<cv::Vec3b>(10, 10), c.expected) << c.strength << " " << c.tone;
  }
}

TEST(BlendSliders, BuffingBrushLevelFollowsTheStrength) {
  Engine t;
  cv::Mat out;
  ASSERT_TRUE(t.e.prepareBuffingBrushImage(out, 9));
  EXPECT_TRUE(same(out, fbretouch::smoothed(t.base, 1)));
  EXPECT_FALSE(same(out, fbretouch::smoothed(t.base, 2)));
  ASSERT_TRUE(t.e.prepareBuffingBrushImage(out, 10));
  EXPECT_TRUE(same(out, fbretouch::smoothed(t.base, 2)));
}

TEST(BlendSliders, SkinBuffingMixesInAtLeastHalf) {
  Engine t;
  const cv::Mat s = fbretouch::smoothed(t.base, 2);
  cv::Mat out, expected;
  ASSERT_TRUE(t.e.applySkinBuffing(out, 1));
  cv::addWeighted(t.base, 0.495, s, 0.505, 0, expected);
  EXPECT_TRUE(same(out, expected));
}

// ---- Spot removal -----------------------------------------------------------------------------

// Skin-coloured face with ten small dark discs on the cheeks and forehead and one large dark
// square on the cheek; the engine at scale 2 (nose length 144, largest spot radius 18).
struct SpotFace {
  static constexpr double kScale = 2.0;
  LandmarkList pts = syntheticFrontalFace(kScale);
  std::vector<cv::Point> discs;
  cv::Rect square{int(130 * kScale), int(262 * kScale), 60, 60};
  cv::Mat picture;

  SpotFace() {
    for (const cv::Point2d& d : pelmar::test::skinSpotsDesign()) discs.emplace_back(d * kScale);
    picture = pelmar::test::skinFacePicture(kScale, discs, 3);
    picture(square).setTo(cv::Scalar(80, 95, 120));
  }
};

double meanGray(const cv::Mat& picture, cv::Rect r) {
  cv::Mat g;
  cv::cvtColor(picture(r), g, cv::COLOR_BGR2GRAY);
  return cv::mean(g)[0];
}

TEST(SpotRemoval, RemovesSmallSpotsAndKeepsLargeOnes) {
  SpotFace f;
  Engine t(f.pts, f.picture);
  cv::Mat out;
  ASSERT_TRUE(t.e.applyAutoBlemishRemoval(out));
  for (const cv::Point& c : f.discs) {
    const cv::Rect disc(c.x - 3, c.y - 3, 7, 7);
    const double skin = meanGray(f.picture, cv::Rect(c.x - 16, c.y - 16, 8, 8));
    EXPECT_LT(std::fabs(meanGray(out, disc) - skin), 10.0) << c;
    EXPECT_GT(std::fabs(meanGray(f.picture, disc) - skin), 20.0) << c;
  }
  EXPECT_TRUE(same(out(f.square), f.picture(f.square)));
}

TEST(SpotRemoval, PiecewiseInpaintingEqualsTheWholePicture) {
  // Spots close together and far apart, some near the border: the result must be what one
  // inpainting of the whole picture gives.
  SpotFace f;
  for (cv::Point c : {cv::Point(300, 470), cv::Point(318, 470), cv::Point(330, 500)}) {
    cv::circle(f.picture, c, 3, cv::Scalar(90, 105, 130), -1);
  }
  Engine t(f.pts, f.picture);
  cv::Mat out;
  ASSERT_TRUE(t.e.applyAutoBlemishRemoval(out));

  cv::Mat masked = cv::Mat::zeros(f.picture.size(), f.picture.type());
  f.picture.copyTo(masked, faceSkinMask(f.picture, f.pts));
  const float r = static_cast<float>((f.pts[54].y - f.pts[51].y) * 0.125);
  std::vector<cv::KeyPoint> spots;
  detectBlemishes(masked, spots, 12.56f, static_cast<float>(r * 3.14 * r));
  ASSERT_GE(spots.size(), 10u);
  cv::Mat mask = cv::Mat::zeros(f.picture.size(), CV_8UC1);
  for (const cv::KeyPoint& k : spots) {
    cv::circle(mask, cv::Point(int(k.pt.x), int(k.pt.y)), int(k.size * 0.5f + 3.f), 255, -1);
  }
  cv::Mat whole;
  cv::inpaint(f.picture, mask, whole, 15, cv::INPAINT_TELEA);
  EXPECT_TRUE(same(out, whole));
}

TEST(SpotRemoval, ShortNoseAcceptsNoSpot) {
  // Nose length 16: the largest area equals the smallest, so nothing passes.
  SpotFace f;
  f.pts[54].y = f.pts[51].y + 16;
  Engine t(f.pts, f.picture);
  cv::Mat out;
  ASSERT_TRUE(t.e.applyAutoBlemishRemoval(out));
  EXPECT_TRUE(same(out, f.picture));
}

TEST(SpotRemoval, CleanSkinComesBackUnchanged) {
  SpotFace f;
  cv::Mat clean(f.picture.size(), CV_8UC3, cv::Scalar(150, 175, 210));
  Engine t(f.pts, clean);
  cv::Mat out;
  ASSERT_TRUE(t.e.applyAutoBlemishRemoval(out));
  EXPECT_TRUE(same(out, clean));
}

// ---- Brushes ----------------------------------------------------------------------------------

cv::Mat strokeDisc(cv::Size size, cv::Point c, int r) {
  cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
  cv::circle(m, c, r, cv::Scalar(255), -1);
  return m;
}

TEST(Brushes, StrengthZeroIsTheIdentity) {
  Engine t;
  t.prepareAll();
  LandmarkList sentinel = {{1, 2}};
  cv::Mat out;
  ASSERT_TRUE(t.e.brushBigEye(out, sentinel, 0, {160, 210}, 30));
  EXPECT_TRUE(same(out, t.base));
  ASSERT_TRUE(t.e.brushFaceSlim(out, sentinel, {100, 300}, {130, 300}, 40, 0));
  EXPECT_TRUE(same(out, t.base));
  EXPECT_EQ(sentinel.size(), 1u);
  const cv::Mat stroke = strokeDisc(t.base.size(), {160, 230}, 15);
  for (auto op : {&FaceBeautyProcess::brushBrightEye, &FaceBeautyProcess::brushDarkCircle}) {
    cv::Mat s = stroke.clone();
    ASSERT_TRUE((t.e.*op)(out, s, 0));
    EXPECT_TRUE(same(out, t.base));
    EXPECT_TRUE(same(s, stroke));  // left unblurred
  }
}

TEST(Brushes, LayerBrushesStayInsideTheBlurredStroke) {
  Engine t;
  t.e.prepareBrightEyeLayers();
  t.e.prepareDarkCircleLayer();
  FaceBeautyRetouchProbe probe(t.e);
  cv::Mat bright;
  probe.darkCircleLayer().copyTo(bright);
  const cv::Mat eyes = probe.brightEyeLayer().clone();
  for (int which = 0; which < 2; ++which) {
    // Wide enough that the K x K blur (K = 25) leaves the centre at full weight.
    cv::Mat stroke = strokeDisc(t.base.size(), {160, 235}, 30);
    const cv::Mat original = stroke.clone();
    cv::Mat out;
    ASSERT_TRUE(which == 0 ? t.e.brushBrightEye(out, stroke, 99)
                           : t.e.brushDarkCircle(out, stroke, 99));
    EXPECT_FALSE(same(stroke, original));  // blurred in place for the caller
    // The layers serve every later stroke unchanged.
    EXPECT_TRUE(same(probe.brightEyeLayer(), eyes));
    EXPECT_TRUE(same(probe.darkCircleLayer(), bright));
    cv::Mat diff, changed;
    cv::absdiff(out, t.base, diff);
    cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(changed & (stroke == 0)), 0);
    EXPECT_GT(cv::countNonZero(changed), 0);
    if (which == 1) {
      // At the centre the mask is full: 99 % of the way to the layer.
      const cv::Vec3b b = t.base.at<cv::Vec3b>(235, 160), l = bright.at<cv::Vec3b>(235, 160),
                      o = out.at<cv::Vec3b>(235, 160);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], b[c] + 0.99 * (l[c] - b[c]), 1.0);
    }
  }
}

TEST(Brushes, LayerBrushRefusesAForeignStrokeOrMissingLayer) {
  Engine t;
  cv::Mat out;
  cv::Mat stroke = strokeDisc(t.base.size(), {160, 235}, 12);
  LogCapture log;
  EXPECT_FALSE(t.e.brushBrightEye(out, stroke, 50));  // layer not prepared
  EXPECT_TRUE(same(out, t.base));
  t.e.prepareBrightEyeLayers();
  cv::Mat small = strokeDisc({50, 50}, {25, 25}, 10);
  EXPECT_FALSE(t.e.brushBrightEye(out, small, 50));
  EXPECT_TRUE(same(out, t.base));
  EXPECT_EQ(log.messages(google::GLOG_ERROR).size(), 2u);
}

TEST(Brushes, FaceSlimDragIsCutToNinetyPercentOfTheRadius) {
  struct Seen {
    float sx, sy, ex, ey, r, s;
  } seen{};
  fbwarp::Workers table = fbwarp::defaultWorkers();
  table.translate = [&seen](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, float sx, float sy,
                            float ex, float ey, float r, float s) {
    seen = {sx, sy, ex, ey, r, s};
    return fbwarp::defaultWorkers().translate(a, b, c, d, sx, sy, ex, ey, r, s);
  };
  fbwarp::setWorkers(&table);
  Engine t;
  struct Case {
    cv::Point from, to;
    float radius;
    cv::Point2f end;
  };
  for (const Case& c : {Case{{100, 300}, {136, 300}, 40, {136, 300}},  // exactly 90 %
                        Case{{100, 300}, {200, 300}, 40, {136, 300}},  // cut along x
                        Case{{100, 300}, {160, 380}, 40, {121, 328}},  // 21.6, 28.8 truncated
                        Case{{100, 300}, {40, 220}, 40, {78, 271}},    // toward zero: -21.6
                        Case{{100, 300}, {100, 300}, 40, {100, 300}}}) {
    cv::Mat out;
    LandmarkList pts;
    ASSERT_TRUE(t.e.brushFaceSlim(out, pts, c.from, c.to, c.radius, 50));
    EXPECT_EQ(cv::Point2f(seen.ex, seen.ey), c.end) << c.to;
    EXPECT_EQ(cv::Point2f(seen.sx, seen.sy), cv::Point2f(c.from));
    EXPECT_EQ(seen.s, 50.f);
    EXPECT_EQ(pts.size(), t.pts.size());
  }
  fbwarp::setWorkers(nullptr);
}

TEST(Brushes, BigEyeMagnifiesAndMovesLandmarksToWholePixels) {
  float strength = 0;
  fbwarp::Workers table = fbwarp::defaultWorkers();
  table.circle = [&strength](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, cv::Point2d ctr, float r,
                             float s) {
    strength = s;
    return fbwarp::defaultWorkers().circle(a, b, c, d, ctr, r, s);
  };
  fbwarp::setWorkers(&table);
  Engine t;
  cv::Mat out;
  LandmarkList pts;
  ASSERT_TRUE(t.e.brushBigEye(out, pts, 99, {160, 210}, 30));
  fbwarp::setWorkers(nullptr);
  EXPECT_FLOAT_EQ(strength, 4.95f);
  // Only the circle changes.
  cv::Mat diff, changed;
  cv::absdiff(out, t.base, diff);
  cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
  ASSERT_GT(cv::countNonZero(changed), 0);
  const cv::Rect box = cv::boundingRect(changed > 0);
  EXPECT_GE(box.x, 160 - 31);
  EXPECT_LE(box.br().x, 160 + 32);
  // Landmarks come back as whole pixel positions; those outside the circle stay put.
  ASSERT_EQ(pts.size(), t.pts.size());
  for (size_t i = 0; i < 134; ++i) {
    EXPECT_EQ(pts[i].x, std::floor(pts[i].x)) << i;
    EXPECT_EQ(pts[i].y, std::floor(pts[i].y)) << i;
    if (std::hypot(t.pts[i].x - 160, t.pts[i].y - 210) > 32) {
      EXPECT_EQ(pts[i], cv::Point2d(std::floor(t.pts[i].x), std::floor(t.pts[i].y))) << i;
    }
  }
}

TEST(Brushes, BlemishClickRemovesTheSpot) {
  cv::Mat picture(120, 120, CV_8UC3, cv::Scalar(150, 175, 210));
  cv::circle(picture, {60, 60}, 4, cv::Scalar(60, 70, 90), -1);
  FaceBeautyProcess e;
  ASSERT_TRUE(e.brushBlemishRemoval(picture, {59.5, 60.5}, 6));  // ties to even: (60, 60)
  EXPECT_LT(std::fabs(meanGray(picture, {56, 56, 9, 9}) - meanGray(picture, {10, 10, 9, 9})), 3);
  cv::Mat empty;
  LogCapture log;
  EXPECT_FALSE(e.brushBlemishRemoval(empty, {1, 1}, 5));
  EXPECT_TRUE(log.contains(google::GLOG_ERROR, "brushBlemishRemoval"));
}

TEST(Brushes, WrinkleStrokeFadesALineAndKeepsTheRest) {
  cv::Mat picture(syntheticFaceSize(1.0), CV_8UC3, cv::Scalar(150, 175, 210));
  cv::line(picture, {140, 250}, {180, 250}, cv::Scalar(110, 130, 160), 2);
  Engine t(syntheticFrontalFace(), picture);
  ASSERT_TRUE(t.e.prepareWrinkleLayer());
  cv::Mat results[2];
  for (int size : {5, 50}) {
    cv::Mat p = picture.clone();
    ASSERT_TRUE(t.e.brushWrinkleRemoval(p, strokeDisc(p.size(), {160, 250}, 20), size));
    results[size == 50] = p;
  }
  EXPECT_TRUE(same(results[0], results[1]));  // the brush size is not used
  const cv::Rect line(150, 249, 20, 2);
  EXPECT_GT(meanGray(results[0], line), meanGray(picture, line) + 3);
  // Far from the stroke nothing changes.
  EXPECT_TRUE(same(results[0](cv::Rect(0, 0, 400, 200)), picture(cv::Rect(0, 0, 400, 200))));
}

TEST(Brushes, WrinkleStrokeOnAFlatPictureChangesNothing) {
  // The layer is 128 everywhere, so the patch equals the picture.
  cv::Mat flat(syntheticFaceSize(1.0), CV_8UC3, cv::Scalar(150, 175, 210));
  Engine t(syntheticFrontalFace(), flat);
  ASSERT_TRUE(t.e.prepareWrinkleLayer());
  cv::Mat p = flat.clone();
  ASSERT_TRUE(t.e.brushWrinkleRemoval(p, strokeDisc(p.size(), {160, 250}, 20), 10));
  // The truncating blend may lose one level; any wrong offset of the layer would show as 19.
  EXPECT_LE(cv::norm(p, flat, cv::NORM_INF), 1.0);
}

// ---- Formulas worked out by hand on a flat picture ---------------------------------------------
//
// On a flat picture (100, 150, 200) the smoothed copy and the Gaussian blur equal the base, so
// every layer is a few table look-ups and weighted sums of those three values. Worked by hand:
// gamma 0.85 maps 100, 150, 200 to 115, 162, 207 and gamma 0.95 to 104, 154, 202; the white
// overlay gives (255 * 100) >> 7 = 199 and 255 above 128; the tone colour (147, 120, 48) gives
// (147 * 100) >> 7 = 114, 255 - ((135 * 105) >> 7) = 145 and 255 - ((207 * 55) >> 7) = 167; the
// dark-circle layer is 0.15 b + 0.85 (b + 2 * 128 - 255 + b - b) = b + 0.85, rounded to b + 1.

const cv::Scalar kFlat(100, 150, 200);

// A nose of 9 pixels: K = 3, so the eye mask of the bright-eye layer is 255 at the eye's middle
// and the region masks are hardly blurred.
struct FlatEngine : Engine {
  FlatEngine() : Engine(faceWithNose(9), cv::Mat(syntheticFaceSize(1.0), CV_8UC3, kFlat)) {}
};

cv::Vec3b pixel(const cv::Mat& m, cv::Point at) { return m.at<cv::Vec3b>(at); }

TEST(RetouchFormulas, LayersOfAFlatPicture) {
  FlatEngine t;
  t.prepareAll();
  FaceBeautyRetouchProbe probe(t.e);
  const cv::Point far(10, 10), eye(160, 209);  // eye: between P68 and P72
  struct Case {
    const char* name;
    const cv::Mat& layer;
    cv::Point at;
    cv::Vec3b want;
  };
  const Case cases[] = {
      {"brighten: gamma 0.85", probe.brightenLayer(), far, {115, 162, 207}},
      {"eye bag: gamma 0.95", probe.eyeBagLayer(), far, {104, 154, 202}},
      {"white overlay", probe.whiteLayer(), far, {199, 255, 255}},
      {"tone overlay", probe.toneLayerPos(), far, {114, 145, 167}},
      {"tone overlay (negative)", probe.toneLayerNeg(), far, {114, 145, 167}},
      {"dark circle: 0.15 base + 0.85 (F + 2 H - 255)",
       probe.darkCircleLayer(),
       far,
       {101, 151, 201}},
      // 1.2 * gamma 0.85: 138, 194.4, 248.4, through an eye mask of 255.
      {"bright eye inside the ring", probe.brightEyeLayer(), eye, {138, 194, 248}},
      {"bright eye outside the ring", probe.brightEyeLayer(), far, {100, 150, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.layer.size(), t.base.size());
    EXPECT_EQ(pixel(c.layer, c.at), c.want);
  }
}

// The first pixel, row by row, where `mask` is 255.
cv::Point fullPixel(const cv::Mat& mask) {
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      if (mask.at<uchar>(y, x) == 255) return {x, y};
    }
  }
  return {-1, -1};
}

TEST(RetouchFormulas, SliderWeights) {
  FlatEngine t;
  t.prepareAll();
  FaceBeautyRetouchProbe probe(t.e);
  using Slider = bool (FaceBeautyProcess::*)(cv::Mat&, float);
  struct Case {
    const char* name;
    Slider op;
    const cv::Mat* mask;  // nullptr: the eye's middle (whole-layer operations)
    float x;
    cv::Vec3b want;
  };
  const Case cases[] = {
      // a = 50 * 0.008 = 0.4 of the brightened layer: 0.6 * 100 + 0.4 * 115 = 106, 154.8, 202.8
      {"apple cheek",
       &FaceBeautyProcess::applyAppleCheek,
       &probe.appleCheekMask(),
       50,
       {106, 155, 203}},
      {"chin fill", &FaceBeautyProcess::applyChinFill, &probe.chinFillMask(), 50, {106, 155, 203}},
      {"tear trough",
       &FaceBeautyProcess::applyTearTroughFill,
       &probe.tearTroughMask(),
       50,
       {106, 155, 203}},
      // a = -50 * 0.007 = -0.35: 1.35 * 100 - 0.35 * 115 = 94.75, 145.8, 197.55
      {"philtrum",
       &FaceBeautyProcess::applyPhiltrumDeepen,
       &probe.philtrumMask(),
       -50,
       {95, 146, 198}},
      // a = 80 * 0.01 = 0.8 of (101, 151, 201): 100.8, 150.8, 200.8
      {"dark circle",
       &FaceBeautyProcess::applyDarkCircleRemoval,
       &probe.darkCircleMask(),
       80,
       {101, 151, 201}},
      // a = 70 * 0.01 = 0.7 of (104, 154, 202): 102.8, 152.8, 201.4
      {"eye bag", &FaceBeautyProcess::applyEyeBagRemoval, &probe.eyeBagMask(), 70, {103, 153, 201}},
      // s = 40 / 100 of (138, 194, 248): 115.2, 167.6, 219.2
      {"bright eyes", &FaceBeautyProcess::applyBrightEyes, nullptr, 40, {115, 168, 219}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Point at = c.mask ? fullPixel(*c.mask) : cv::Point(160, 209);
    ASSERT_GE(at.x, 0) << "the mask has no full pixel";
    cv::Mat out;
    ASSERT_TRUE((t.e.*c.op)(out, c.x));
    EXPECT_EQ(pixel(out, at), c.want);
    EXPECT_EQ(pixel(out, {399, 0}), cv::Vec3b(100, 150, 200)) << "outside every region";
  }
}

TEST(RetouchFormulas, WhiteningWithStrengthAndToneTogether) {
  FlatEngine t;
  t.e.prepareWhiteningLayers({255, 255, 255}, {147, 120, 48}, {147, 120, 48});
  struct Case {
    float strength, tone;
    cv::Vec3b want;
  };
  const Case cases[] = {
      // s 0.15, t 0.09, f = 0.91 * 0.85 = 0.7735: W = f b + s (199, 255, 255) = 107.2, 154.275,
      // 192.95 -> (107, 154, 193); out = W + t (114, 145, 167) = 117.26, 167.05, 208.03.
      {50, 30, {117, 167, 208}},
      // s 0.12, t -0.09, f = 1.09 * 0.88 = 0.9592: W = 119.8, 174.48, 222.44 -> (120, 174, 222);
      // out = W - 0.09 (114, 145, 167) = 109.74, 160.95, 206.97.
      {40, -30, {110, 161, 207}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strength) + " " + std::to_string(c.tone));
    cv::Mat out;
    ASSERT_TRUE(t.e.applyWhitening(out, c.strength, c.tone));
    EXPECT_EQ(pixel(out, {10, 10}), c.want);
  }
}

TEST(RetouchFormulas, BrightEyeBrushWeights) {
  FlatEngine t;
  ASSERT_TRUE(t.e.prepareBrightEyeLayers());
  // A stroke over the whole picture stays 255 through the blur. Overlay 1.2 * (138, 194, 248)
  // = (166, 233, 255); strength 30: trunc(0.7 b + 0.3 overlay) = 119.8, 174.9, 216.5.
  cv::Mat stroke(t.base.size(), CV_8UC1, cv::Scalar(255));
  cv::Mat out;
  ASSERT_TRUE(t.e.brushBrightEye(out, stroke, 30));
  EXPECT_EQ(pixel(out, {160, 209}), cv::Vec3b(119, 174, 216));
  // Outside the eyes the layer is the base, still scaled by 1.2: 0.7 b + 0.3 * 1.2 b = 1.06 b.
  EXPECT_EQ(pixel(out, {10, 10}), cv::Vec3b(106, 159, 212));
}

TEST(RetouchFormulas, WrinkleBrushWeightsAndKernels) {
  // Layer prepared on a flat base (128 everywhere), so D is the blurred patch itself. The
  // picture is 250 on the stroke (rows and columns 100 ... 199), 0 elsewhere. K = 25 (nose 72).
  Engine t(syntheticFrontalFace(), cv::Mat(syntheticFaceSize(1.0), CV_8UC3, kFlat));
  ASSERT_TRUE(t.e.prepareWrinkleLayer());
  cv::Mat picture = cv::Mat::zeros(t.base.size(), CV_8UC3);
  const cv::Rect square(100, 100, 100, 100);
  picture(square).setTo(cv::Scalar::all(250));
  cv::Mat stroke = cv::Mat::zeros(t.base.size(), CV_8UC1);
  stroke(square).setTo(255);
  ASSERT_TRUE(t.e.brushWrinkleRemoval(picture, stroke, 10));
  // Ring (one pixel each side of the edge; the 3 x 3 ellipse is a cross, so the dilated square
  // lacks its four corners): 102^2 - 4 - 98^2 = 796 pixels, 396 of them at 250: colour
  // 99000 / 796 = 124. The patch is blurred 13 x 13 (odd(25 / 2)), the stroke 25 x 25;
  // out = trunc((0.3 D + 0.7 * 250) w + (1 - w) 250).
  struct Case {
    cv::Point at;
    uchar want;
  };
  const Case cases[] = {
      {{150, 150}, 212},  // w = 1, D = 124: 37.2 + 175
      {{110, 150}, 215},  // stroke 23 / 25 -> 235: w = 0.9216, D = 124: 195.56 + 19.61
      {{101, 150}, 220},  // stroke 14 / 25 -> 143: w = 0.5608; patch (8 * 124) / 13 -> 76
      {{50, 150}, 0},     // outside the stroke
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.at.x));
    EXPECT_EQ(pixel(picture, c.at), cv::Vec3b::all(c.want));
  }
}

TEST(RetouchFormulas, CheekWindowCapAndAegyoSalFloor) {
  // Cheek half-width int((P56.x - int(P72.x)) / 2) = int(120 / 2) = 60, capped at 50: the left
  // window spans columns 110 ... 209 (rows 240 ... 289), so a stripe of 200 in columns
  // 100 ... 109 stays outside it. Mean 100, layer 0.15 * 100 + 0.85 * 101 = 100.85 -> 101 far
  // from the stripe; without the cap the mean would be 104 and the layer 104.
  LandmarkList p = faceWithNose(9);
  p[56].x = 280;
  cv::Mat picture(syntheticFaceSize(1.0), CV_8UC3, kFlat);
  picture(cv::Rect(100, 240, 10, 60)).setTo(cv::Scalar::all(200));
  Engine cheek(p, picture);
  ASSERT_TRUE(cheek.e.prepareDarkCircleLayer());
  EXPECT_EQ(pixel(FaceBeautyRetouchProbe(cheek.e).darkCircleLayer(), {10, 10}),
            cv::Vec3b(101, 151, 201));

  // Aegyo sal with a nose of 9: int(9 / 3) = 3 is raised to 10 before the odd rounding, K' = 11,
  // a = 3, c = 1: the band's vertices lie from row 210 + 3 to 218 + 3 + 1 and from column
  // 0.8 * 140 + 0.2 * 150 = 142 to 0.8 * 260 + 0.2 * 250 = 258; the 3 x 3 blur widens that by
  // one pixel (without the floor, a = 1 would start the band two rows higher).
  FlatEngine t;
  ASSERT_TRUE(t.e.prepareAegyoSalLayer());
  cv::Mat diff, changed;
  cv::absdiff(FaceBeautyRetouchProbe(t.e).aegyoSalLayer(), t.base, diff);
  cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(cv::boundingRect(changed > 0), cv::Rect(cv::Point(141, 212), cv::Point(260, 224)));
}

TEST(Brushes, EmptyAndFullStrokesDoNotCrash) {
  Engine t;
  t.prepareAll();
  for (int v : {0, 255}) {
    const cv::Mat stroke(t.base.size(), CV_8UC1, cv::Scalar(v));
    cv::Mat p = t.base.clone();
    EXPECT_TRUE(t.e.brushWrinkleRemoval(p, stroke.clone(), 10)) << v;
    EXPECT_TRUE(same(p, t.base)) << v;  // no ring colour: the picture stays
    cv::Mat out, s = stroke.clone();
    EXPECT_TRUE(t.e.brushBrightEye(out, s, 60)) << v;
    s = stroke.clone();
    EXPECT_TRUE(t.e.brushDarkCircle(out, s, 60)) << v;
    if (v == 0) {
      EXPECT_TRUE(same(out, t.base));
    }
  }
}

// ---- A face at the picture border -------------------------------------------------------------

TEST(BorderFace, EveryOperationRunsOnAFaceCutByTheBorder) {
  // Shift the face so that its left eye sits at the left edge and the forehead leaves the top:
  // cheek windows, polygons and warps reach outside the picture.
  for (cv::Point2d shift : {cv::Point2d(-150, -120), cv::Point2d(150, 200)}) {
    LandmarkList p = syntheticFrontalFace();
    for (cv::Point2d& q : p) q += shift;
    Engine t(p);
    t.prepareAll();
    cv::Mat out;
    LandmarkList pts;
    for (const SliderCase& c : maskedSliders()) EXPECT_TRUE((t.e.*c.op)(out, 99)) << c.name;
    EXPECT_TRUE(t.e.applyBrightEyes(out, 99));
    EXPECT_TRUE(t.e.applyAegyoSal(out, 99));
    EXPECT_TRUE(t.e.applySkinBuffing(out, 99));
    EXPECT_TRUE(t.e.prepareBuffingBrushImage(out, 99));
    EXPECT_TRUE(t.e.applyWhitening(out, 99, -99));
    EXPECT_TRUE(t.e.applyColourOverlay(out, {10, 200, 30}));
    EXPECT_TRUE(t.e.applyAutoBlemishRemoval(out));
    EXPECT_TRUE(t.e.brushBigEye(out, pts, 99, p[74], 60));
    EXPECT_TRUE(t.e.brushFaceSlim(out, pts, at(p[2]), at(p[2]) + cv::Point(-80, 0), 60, 99));
    cv::Mat stroke = strokeDisc(t.base.size(), at(p[72]), 40);
    EXPECT_TRUE(t.e.brushBrightEye(out, stroke, 99));
    stroke = strokeDisc(t.base.size(), at(p[72]), 40);
    EXPECT_TRUE(t.e.brushDarkCircle(out, stroke, 99));
    cv::Mat picture = t.base.clone();
    EXPECT_TRUE(t.e.brushBlemishRemoval(picture, {0, 0}, 20));
    EXPECT_TRUE(t.e.brushWrinkleRemoval(picture, strokeDisc(t.base.size(), {2, 2}, 30), 30));
    EXPECT_EQ(picture.size(), t.base.size());
  }
}

}  // namespace
