// Retouch layers, region masks and slider blends against their formulas computed here, on a
// textured picture, where a blur's size, a kernel or a weight changes the result (on a flat
// picture every blur is the identity), and region masks compared pixel for pixel with the
// polygons their vertices define: at the smallest blur (face kernel 1) so that the pixels just
// inside and just outside every edge are checked, and blurred at the synthetic face's own kernel.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "ImageProcess.h"
#include "RetouchProbe.h"
#include "SkinFace.h"
#include "SyntheticFace.h"

namespace {

using pelmar::test::syntheticFaceSize;
using pelmar::test::syntheticFrontalFace;
using pelmar::test::texturedPicture;
using Polygon = std::vector<cv::Point>;

int odd(int n) { return n % 2 ? n : n + 1; }
int faceKernelOf(const LandmarkList& p) { return odd(int(std::fabs(p[54].y - p[51].y) / 3)); }
cv::Point at(const cv::Point2d& p) { return {int(p.x), int(p.y)}; }
cv::Point at(double x, double y) { return {int(x), int(y)}; }

// Largest channel difference and where it is.
double maxDiff(const cv::Mat& a, const cv::Mat& b, cv::Point* where = nullptr) {
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  cv::Mat d;
  cv::absdiff(a, b, d);
  d = d.reshape(1, a.rows);
  double hi;
  cv::Point loc;
  cv::minMaxLoc(d, nullptr, &hi, nullptr, &loc);
  if (where) *where = {loc.x / a.channels(), loc.y};
  return hi;
}

#define EXPECT_SAME_PICTURE(a, b, tol)                                       \
  do {                                                                       \
    cv::Point where_;                                                        \
    const double d_ = maxDiff((a), (b), &where_);                            \
    EXPECT_LE(d_, (tol)) << "largest difference " << d_ << " at " << where_; \
  } while (0)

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
};

// ---- Region masks ----------------------------------------------------------------------------

struct MaskSpec {
  const char* name;
  bool (FaceBeautyProcess::*prepare)();
  const cv::Mat& (FaceBeautyRetouchProbe::*member)() const;
  // Polygons (left first) and the blur size, from the landmarks and the face kernel K.
  std::function<std::vector<Polygon>(const LandmarkList&, int K)> polygons;
  std::function<int(const LandmarkList&, int K)> blur;
  bool evenOdd = false;  // both polygons in one fill (the philtrum)
};

std::vector<Polygon> appleCheeks(const LandmarkList& P, int) {
  return {{at(P[2]), at(P[5]), at(P[8]), at(P[84]), at(P[57]), at(P[70].x, P[53].y)},
          {at(P[30]), at(P[27]), at(P[24]), at(P[90]), at(P[63]), at(P[75].x, P[53].y)}};
}

std::vector<Polygon> chin(const LandmarkList& P, int K) {
  const double h = 0.5 * K;
  return {{at(P[95].x, P[95].y + h), at(P[13].x, P[13].y - h), at(P[16].x, P[16].y - h),
           at(P[19].x, P[19].y - h), at(P[91].x, P[91].y + h), at(P[93].x, P[93].y + h)}};
}

std::vector<Polygon> tearTroughs(const LandmarkList& P, int) {
  return {{at(P[73]), at(P[72].x, P[57].y), at(P[56]), at(P[55]), at(P[71])},
          {at(P[80]), at(P[81].x, P[63].y), at(P[64]), at(P[65]), at(P[82])}};
}

std::vector<Polygon> darkCircles(const LandmarkList& P, int K) {
  const int d = K / 2;
  const double m = 0.5 * (P[53].y + P[52].y);
  return {{at(P[33].x, P[66].y), at(P[66].x, P[66].y + d), at(P[73].x, P[73].y + d),
           at(P[72].x, P[72].y + d), at(P[71].x, P[71].y + d), at(P[70].x, P[70].y + d), at(P[55]),
           at(P[71].x, m), at(P[66].x, m)},
          {at(P[46].x, P[79].y), at(P[79].x, P[79].y + d), at(P[80].x, P[80].y + d),
           at(P[81].x, P[81].y + d), at(P[82].x, P[82].y + d), at(P[75].x, P[75].y + d), at(P[65]),
           at(P[82].x, m), at(P[79].x, m)}};
}

std::vector<Polygon> eyeBags(const LandmarkList& P, int K) {
  const int a = int(0.4 * K), b = int(0.7 * K);
  const double e = 0.5 * P[54].y + 0.5 * P[53].y;
  return {{at(P[33].x, P[66].y + a), at(P[73].x, P[73].y + a + b), at(P[72].x, P[72].y + a + b),
           at(P[71].x, P[71].y + a + b), at(0.5 * P[70].x + 0.5 * P[55].x, P[70].y + a),
           at(P[71].x, e), at(P[73].x, e)},
          // The fifth vertex takes its row from the nose point P65, not the eye corner.
          {at(P[46].x, P[79].y + a), at(P[80].x, P[80].y + a + b), at(P[81].x, P[81].y + a + b),
           at(P[82].x, P[82].y + a + b), at(0.5 * P[75].x + 0.5 * P[65].x, P[65].y + a),
           at(P[82].x, e), at(P[80].x, e)}};
}

struct PhiltrumSizes {
  int dx, dy;
  double L, R;
};

PhiltrumSizes philtrumSizes(const LandmarkList& P) {
  return {int((P[61].x + P[88].x - P[59].x - P[86].x) / 12),
          int((P[88].y + P[86].y - P[59].y - P[61].y) / 10), 0.6 * P[59].x + 0.4 * P[60].x,
          0.6 * P[61].x + 0.4 * P[60].x};
}

std::vector<Polygon> philtrum(const LandmarkList& P, int) {
  const PhiltrumSizes s = philtrumSizes(P);
  const int dx = s.dx, dy = s.dy;
  return {{at(s.L, P[59].y), at(s.L - dx, P[59].y + dy), at(P[86].x - dx, P[86].y - dy), at(P[86]),
           at(P[86].x + dx, P[86].y - dy), at(s.L + dx, P[59].y + dy)},
          {at(s.R, P[61].y), at(s.R - dx, P[61].y + dy), at(P[88].x - dx, P[88].y - dy), at(P[88]),
           at(P[88].x + dx, P[88].y - dy), at(s.R + dx, P[61].y + dy)}};
}

// Every mask blur sized from the face is at least 3 x 3, so that no region edge is hard.
int blurFloor(int n) { return std::max(3, n); }

const std::vector<MaskSpec>& maskSpecs() {
  using P = FaceBeautyRetouchProbe;
  auto byK = [](const LandmarkList&, int K) { return blurFloor(K); };
  static const std::vector<MaskSpec> specs = {
      {"apple cheeks", &FaceBeautyProcess::prepareAppleCheekMask, &P::appleCheekMask, appleCheeks,
       byK},
      {"chin", &FaceBeautyProcess::prepareChinFillMask, &P::chinFillMask, chin, byK},
      {"tear troughs", &FaceBeautyProcess::prepareTearTroughMask, &P::tearTroughMask, tearTroughs,
       byK},
      {"dark circles", &FaceBeautyProcess::prepareDarkCircleMask, &P::darkCircleMask, darkCircles,
       [](const LandmarkList&, int K) { return blurFloor(odd(K / 2)); }},
      {"eye bags", &FaceBeautyProcess::prepareEyeBagMask, &P::eyeBagMask, eyeBags,
       [](const LandmarkList&, int K) { return blurFloor(odd(int(0.7 * K))); }},
      {"philtrum", &FaceBeautyProcess::preparePhiltrumMask, &P::philtrumMask, philtrum,
       [](const LandmarkList& p, int) { return blurFloor(odd(int(1.5 * philtrumSizes(p).dx))); },
       true},
  };
  return specs;
}

cv::Mat filled(cv::Size size, const std::vector<Polygon>& polys, bool evenOdd) {
  cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
  if (evenOdd) {
    cv::fillPoly(m, polys, cv::Scalar(255));
    return m;
  }
  for (const Polygon& poly : polys) {
    cv::Mat one = cv::Mat::zeros(size, CV_8UC1);
    cv::fillPoly(one, std::vector<Polygon>{poly}, cv::Scalar(255));
    m |= one;
  }
  return m;
}

// A nose of 2 pixels gives K = odd(0) = 1: every mask sized from K takes the smallest blur,
// 3 x 3 (the philtrum's comes from its own width), so each pixel just inside and just outside
// its polygons' edges shows where the vertices put them.
TEST(RegionMaskEdges, SmallestBlurMasksHaveTheirPolygonsPixelForPixel) {
  LandmarkList p = syntheticFrontalFace();
  p[54].y = p[51].y + 2;
  ASSERT_EQ(faceKernelOf(p), 1);
  Engine t(p);
  for (const MaskSpec& m : maskSpecs()) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE((t.e.*m.prepare)());
    const cv::Mat& got = (FaceBeautyRetouchProbe(t.e).*m.member)();
    cv::Mat want = filled(t.base.size(), m.polygons(p, 1), m.evenOdd);
    const int n = m.blur(p, 1);
    if (std::string(m.name) != "philtrum") {
      ASSERT_EQ(n, 3);
    }
    cv::blur(want, want, {n, n});
    EXPECT_EQ(maxDiff(got, want), 0.0);
  }
}

// The synthetic face's own nose (72 pixels): K = 25, each mask blurred by its own size.
TEST(RegionMaskEdges, BlurredMasksFollowTheirPolygonsAndBlurSizes) {
  Engine t;
  const int K = faceKernelOf(t.pts);
  ASSERT_EQ(K, 25);
  for (const MaskSpec& m : maskSpecs()) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE((t.e.*m.prepare)());
    const cv::Mat& got = (FaceBeautyRetouchProbe(t.e).*m.member)();
    cv::Mat want = filled(t.base.size(), m.polygons(t.pts, K), m.evenOdd);
    const int n = m.blur(t.pts, K);
    cv::blur(want, want, {n, n});
    EXPECT_EQ(maxDiff(got, want), 0.0);
  }
}

// Crossed philtrum ridges (P59 right of P61, the lip points wide apart): dx = int(68 / 12) = 5,
// a 7 x 7 blur. Both hexagons are filled in one call, so the pixels inside both stay 0 (the
// even-odd rule), unlike a union of the two.
TEST(RegionMaskEdges, CrossedPhiltrumRidgesLeaveTheirOverlapEmpty) {
  LandmarkList p = syntheticFrontalFace();
  p[59].x = 206;
  p[61].x = 194;
  p[86].x = 160;
  p[88].x = 240;
  const PhiltrumSizes s = philtrumSizes(p);
  ASSERT_EQ(s.dx, 5);
  Engine t(p);
  ASSERT_TRUE(t.e.preparePhiltrumMask());
  const cv::Mat& got = FaceBeautyRetouchProbe(t.e).philtrumMask();
  const std::vector<Polygon> polys = philtrum(p, 1);
  cv::Mat once = filled(t.base.size(), polys, true), united = filled(t.base.size(), polys, false);
  ASSERT_GT(cv::countNonZero(united & ~once), 0) << "the ridges must cross";
  cv::blur(once, once, {7, 7});
  cv::blur(united, united, {7, 7});
  EXPECT_EQ(maxDiff(got, once), 0.0);
  EXPECT_GT(maxDiff(got, united), 0.0);
}

// ---- Layers on a textured picture -------------------------------------------------------------

cv::Mat smoothedByHand(const cv::Mat& base) {
  cv::Mat s = base.clone();
  skinBuffing(base.data, s.data, base.cols, base.rows, base.channels(), 2);
  return s;
}

// trunc(powf(j / 255, g) * 255), written out here.
cv::Mat gammaTable(float g) {
  cv::Mat t(1, 256, CV_8UC3);
  for (int j = 0; j < 256; ++j)
    t.at<cv::Vec3b>(0, j) = cv::Vec3b::all(uchar(std::pow(float(j) / 255.f, g) * 255.f));
  return t;
}

cv::Mat lut(const cv::Mat& picture, float g) {
  cv::Mat out;
  cv::LUT(picture, gammaTable(g), out);
  return out;
}

// base (1 - w) + overlay w, truncated, w = m / 255; w = 0 keeps the base.
cv::Mat blendByHand(const cv::Mat& base, const cv::Mat& overlay, const cv::Mat& mask) {
  cv::Mat out = base.clone();
  for (int y = 0; y < base.rows; ++y)
    for (int x = 0; x < base.cols; ++x) {
      const float w = mask.at<uchar>(y, x) / 255.f;
      if (w == 0) continue;
      for (int c = 0; c < 3; ++c)
        out.at<cv::Vec3b>(y, x)[c] =
            uchar(base.at<cv::Vec3b>(y, x)[c] * (1 - w) + overlay.at<cv::Vec3b>(y, x)[c] * w);
    }
  return out;
}

// ((overlay b + base a) w + (1 - w) base), truncated.
cv::Mat weightedBlendByHand(const cv::Mat& base, const cv::Mat& overlay, const cv::Mat& mask,
                            float a, float b) {
  cv::Mat out = base.clone();
  for (int y = 0; y < base.rows; ++y)
    for (int x = 0; x < base.cols; ++x) {
      const float w = mask.at<uchar>(y, x) / 255.f;
      if (w == 0) continue;
      for (int c = 0; c < 3; ++c) {
        const float bv = base.at<cv::Vec3b>(y, x)[c], ov = overlay.at<cv::Vec3b>(y, x)[c];
        out.at<cv::Vec3b>(y, x)[c] = uchar((ov * b + bv * a) * w + (1 - w) * bv);
      }
    }
  return out;
}

TEST(TexturedLayers, BrightenAndEyeBagAreTheSmoothedPictureThroughTheirGamma) {
  Engine t;
  ASSERT_TRUE(t.e.prepareBrightenLayer());
  ASSERT_TRUE(t.e.prepareEyeBagLayer());
  const cv::Mat S = smoothedByHand(t.base);
  ASSERT_GT(maxDiff(S, t.base), 10) << "the picture must be textured";
  FaceBeautyRetouchProbe probe(t.e);
  EXPECT_SAME_PICTURE(probe.brightenLayer(), lut(S, 0.85f), 0);
  EXPECT_SAME_PICTURE(probe.eyeBagLayer(), lut(S, 0.95f), 0);
}

// Cheek windows of 2r x r below P72 / P56's row and P81 / P64's row, r = int((186 - 160) / 2)
// = 13; X = F + 2 (B - S) + 1, layer 0.15 base + 0.85 X.
TEST(TexturedLayers, DarkCircleLiftsTowardTheMeanCheekColour) {
  Engine t;
  ASSERT_TRUE(t.e.prepareDarkCircleLayer());
  const LandmarkList& P = t.pts;
  const int xL = int(P[72].x), yL = int(P[56].y), xR = int(P[81].x), yR = int(P[64].y);
  const int r = std::min(int((P[56].x - xL) * 0.5), 50);
  ASSERT_EQ(r, 13);
  float sum[3] = {0, 0, 0};
  for (int dx = -r; dx < r; ++dx)
    for (int dy = 0; dy < r; ++dy) {
      const cv::Vec3b l = t.base.at<cv::Vec3b>(yL + dy, xL + dx);
      const cv::Vec3b rr = t.base.at<cv::Vec3b>(yR + dy, xR + dx);
      for (int c = 0; c < 3; ++c) sum[c] = sum[c] + float(l[c]) + float(rr[c]);
    }
  cv::Scalar mean;
  for (int c = 0; c < 3; ++c) mean[c] = int(sum[c] / float(4 * r * r));
  const cv::Mat S = smoothedByHand(t.base);
  cv::Mat B, Sf, F;
  t.base.convertTo(B, CV_32FC3);
  S.convertTo(Sf, CV_32FC3);
  cv::Mat(t.base.size(), CV_8UC3, mean).convertTo(F, CV_32FC3);
  cv::Mat H = B - Sf + cv::Scalar::all(128);
  cv::Mat Xf = F + 2 * H - cv::Scalar::all(255), X;
  Xf.convertTo(X, CV_8UC3);
  cv::Mat want;
  cv::addWeighted(t.base, 0.15, X, 0.85, 0, want);
  EXPECT_SAME_PICTURE(FaceBeautyRetouchProbe(t.e).darkCircleLayer(), want, 0);
}

// Rounded eye rings blurred K x K (K = 25), the brightened layer with the base's detail over a
// 15 x 15 Gaussian put back, scaled by 1.2 and blended in through the rings.
TEST(TexturedLayers, BrightEyesKeepTheDetailOverTheGaussianInsideTheBlurredRings) {
  Engine t;
  ASSERT_TRUE(t.e.prepareBrightEyeLayers());
  const LandmarkList& P = t.pts;
  const int K = faceKernelOf(P);
  cv::Mat E = cv::Mat::zeros(t.base.size(), CV_8UC1);
  for (int first : {66, 75}) {
    Polygon ring;
    for (int i = first; i < first + 8; ++i)
      ring.emplace_back(int(std::nearbyint(P[i].x)), int(std::nearbyint(P[i].y)));
    cv::Mat one = cv::Mat::zeros(t.base.size(), CV_8UC1);
    cv::fillPoly(one, std::vector<Polygon>{ring}, cv::Scalar(255));
    E |= one;
  }
  cv::blur(E, E, {K, K});
  const cv::Mat brighten = lut(smoothedByHand(t.base), 0.85f);
  cv::Mat B, G, Bf, F, Fs;
  t.base.convertTo(B, CV_32FC3);
  cv::GaussianBlur(B, G, {15, 15}, 0, 0);
  brighten.convertTo(Bf, CV_32FC3);
  cv::Mat(B + (Bf - G)).convertTo(F, CV_8UC3);
  F.convertTo(Fs, CV_8UC3, 1.2);
  FaceBeautyRetouchProbe probe(t.e);
  EXPECT_SAME_PICTURE(probe.brightenLayer(), brighten, 0);
  EXPECT_SAME_PICTURE(probe.brightEyeLayer(), blendByHand(t.base, Fs, E), 0);
}

// K' = odd(max(24, 10)) = 25, a = 9, c = 2, D = 3; blurs 5 x 5 and odd(3) = 3.
TEST(TexturedLayers, AegyoSalShadesBothPassesWithTheirBlursAndWeights) {
  Engine t;
  ASSERT_TRUE(t.e.prepareAegyoSalLayer());
  const LandmarkList& P = t.pts;
  const int Kp = odd(std::max(int(std::fabs(P[54].y - P[51].y) / 3), 10));
  const int a = int(0.36 * Kp), c = int(0.1 * Kp), D = odd(c);
  ASSERT_EQ(Kp, 25);
  ASSERT_EQ(a, 9);
  ASSERT_EQ(c, 2);
  const cv::Mat el = cv::getStructuringElement(cv::MORPH_ELLIPSE, {D, D});
  auto mask = [&](const std::vector<Polygon>& polys, int n) {
    cv::Mat m = cv::Mat::zeros(t.base.size(), CV_8UC1);
    cv::fillPoly(m, polys, cv::Scalar(255));
    cv::dilate(m, m, el);
    cv::blur(m, m, {n, n});
    return m;
  };
  const Polygon left1 = {at(0.8 * P[66].x + 0.2 * P[73].x, P[66].y + a),
                         at(P[73].x, P[73].y + a),
                         at(P[72].x, P[72].y + a),
                         at(P[71].x, P[71].y + a),
                         at(0.5 * P[70].x + 0.5 * P[71].x, P[70].y + a),
                         at(P[71].x, P[71].y + a + c),
                         at(P[72].x, P[72].y + a + c),
                         at(P[73].x, P[73].y + a + c)};
  const Polygon right1 = {at(0.5 * P[75].x + 0.5 * P[82].x, P[75].y + a),
                          at(P[82].x, P[82].y + a),
                          at(P[81].x, P[81].y + a),
                          at(P[80].x, P[80].y + a),
                          at(0.8 * P[79].x + 0.2 * P[80].x, P[79].y + a),
                          at(P[80].x, P[80].y + a + c),
                          at(P[81].x, P[81].y + a + c),
                          at(P[82].x, P[82].y + a + c)};
  const double l6 = a + 0.6 * c, lc = a + c;
  const Polygon left2 = {at(0.7 * P[66].x + 0.3 * P[73].x, P[73].y + l6),
                         at(P[72].x, P[72].y + l6),
                         at(0.5 * P[71].x + 0.5 * P[72].x, P[71].y + l6),
                         at(0.5 * P[71].x + 0.5 * P[72].x, P[71].y + lc),
                         at(P[72].x, P[72].y + lc),
                         at(0.7 * P[66].x + 0.3 * P[73].x, P[73].y + lc)};
  const Polygon right2 = {at(0.5 * P[82].x + 0.5 * P[81].x, P[82].y + l6),
                          at(P[81].x, P[81].y + l6),
                          at(0.7 * P[79].x + 0.3 * P[80].x, P[80].y + l6),
                          at(0.7 * P[79].x + 0.3 * P[80].x, P[80].y + lc),
                          at(P[81].x, P[81].y + lc),
                          at(0.5 * P[82].x + 0.5 * P[81].x, P[82].y + lc)};
  const cv::Mat M1 = mask({left1, right1}, odd(int(0.2 * Kp)));
  const cv::Mat M2 = mask({left2, right2}, odd(int(0.15 * Kp)));
  float sum[3] = {0, 0, 0};
  int count = 0;
  for (int y = 0; y < M1.rows; ++y)
    for (int x = 0; x < M1.cols; ++x) {
      if (!M1.at<uchar>(y, x)) continue;
      ++count;
      const cv::Vec3b v = t.base.at<cv::Vec3b>(y, x);
      for (int ch = 0; ch < 3; ++ch) sum[ch] += 2.f * v[ch];
    }
  ASSERT_GT(count, 0);
  cv::Scalar colour;
  for (int ch = 0; ch < 3; ++ch) colour[ch] = int(sum[ch] / float(2 * count));
  const cv::Mat dark = lut(cv::Mat(t.base.size(), CV_8UC3, colour), 2.5f);
  const cv::Mat T1 = weightedBlendByHand(t.base, dark, M1, 0.8f, 0.2f);
  const cv::Mat T2 = weightedBlendByHand(T1, dark, M2, 0.85f, 0.15f);
  EXPECT_SAME_PICTURE(FaceBeautyRetouchProbe(t.e).aegyoSalLayer(), T2, 0);
}

// ---- Slider weights on the textured layers ---------------------------------------------------

// (1 - a) image + a maskBlend(image, layer, mask), a = x k; checked over the whole picture and
// at the region's core, where the mask is 255 and the layer shows through at weight a.
TEST(TexturedSliders, MaskedLayersMoveByTheSliderWeightOverTheWholeRegion) {
  Engine t;
  t.e.prepareBrightenLayer();
  t.e.prepareDarkCircleLayer();
  t.e.prepareEyeBagLayer();
  t.e.prepareAppleCheekMask();
  t.e.prepareChinFillMask();
  t.e.prepareTearTroughMask();
  t.e.preparePhiltrumMask();
  t.e.prepareDarkCircleMask();
  t.e.prepareEyeBagMask();
  FaceBeautyRetouchProbe probe(t.e);
  using Slider = bool (FaceBeautyProcess::*)(cv::Mat&, float);
  struct Case {
    const char* name;
    Slider op;
    const cv::Mat& layer;
    const cv::Mat& mask;
    double k;
    float x;
  };
  const Case cases[] = {
      {"apple cheek", &FaceBeautyProcess::applyAppleCheek, probe.brightenLayer(),
       probe.appleCheekMask(), 0.008, 90},
      {"chin fill", &FaceBeautyProcess::applyChinFill, probe.brightenLayer(), probe.chinFillMask(),
       0.008, 90},
      {"tear trough", &FaceBeautyProcess::applyTearTroughFill, probe.brightenLayer(),
       probe.tearTroughMask(), 0.008, 90},
      {"philtrum", &FaceBeautyProcess::applyPhiltrumDeepen, probe.brightenLayer(),
       probe.philtrumMask(), 0.007, -90},
      {"philtrum (positive)", &FaceBeautyProcess::applyPhiltrumDeepen, probe.brightenLayer(),
       probe.philtrumMask(), 0.007, 90},
      {"dark circle", &FaceBeautyProcess::applyDarkCircleRemoval, probe.darkCircleLayer(),
       probe.darkCircleMask(), 0.01, 90},
      {"eye bag", &FaceBeautyProcess::applyEyeBagRemoval, probe.eyeBagLayer(), probe.eyeBagMask(),
       0.01, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.layer.empty());
    ASSERT_GT(cv::countNonZero(c.mask), 0);
    cv::Mat out;
    ASSERT_TRUE((t.e.*c.op)(out, c.x));
    const float a = float(c.x * c.k);
    cv::Mat want;
    cv::addWeighted(t.base, 1 - a, blendByHand(t.base, c.layer, c.mask), a, 0, want);
    EXPECT_SAME_PICTURE(out, want, 0);
    // The core (where the blurred mask is still full): the layer itself at weight a. The
    // chin's band is thinner than its blur and has none.
    if (cv::countNonZero(c.mask == 255) == 0) continue;
    cv::Mat core;
    cv::addWeighted(t.base, 1 - a, c.layer, a, 0, core);
    cv::Mat coreDiff;
    cv::absdiff(out, core, coreDiff);
    cv::Mat bad = coreDiff.reshape(1, out.rows) > 0;
    cv::Mat core3;
    cv::Mat coreMask = c.mask == 255;
    cv::Mat planes[] = {coreMask, coreMask, coreMask};
    cv::merge(planes, 3, core3);
    EXPECT_EQ(cv::countNonZero(bad & core3.reshape(1, out.rows)), 0) << "at the region's core";
  }
}

TEST(TexturedSliders, WholeLayersSkinBuffingAndWhiteningWeights) {
  Engine t;
  t.e.prepareBrightEyeLayers();
  t.e.prepareAegyoSalLayer();
  t.e.prepareWhiteningLayers({255, 255, 255}, {147, 120, 48}, {147, 120, 48});
  FaceBeautyRetouchProbe probe(t.e);
  cv::Mat out, want;
  ASSERT_TRUE(t.e.applyBrightEyes(out, 35));
  cv::addWeighted(t.base, 1 - 0.35f, probe.brightEyeLayer(), 0.35f, 0, want);
  EXPECT_SAME_PICTURE(out, want, 0);
  ASSERT_TRUE(t.e.applyAegyoSal(out, 65));
  cv::addWeighted(t.base, 1 - 0.65f, probe.aegyoSalLayer(), 0.65f, 0, want);
  EXPECT_SAME_PICTURE(out, want, 0);
  // Skin buffing: (0.5 - x / 200) image + (0.5 + x / 200) smoothed.
  ASSERT_TRUE(t.e.applySkinBuffing(out, 30));
  cv::addWeighted(t.base, 0.5 - 30 / 200.0, smoothedByHand(t.base), 0.5 + 30 / 200.0, 0, want);
  EXPECT_SAME_PICTURE(out, want, 0);
  // Whitening: s = 0.15, t = 0.09, f = (1 - t)(1 - s); W = f image + s white, out = W + t tone.
  ASSERT_TRUE(t.e.applyWhitening(out, 50, 30));
  const float s = float(50 * 0.003), tn = float(30 * 0.003);
  const double f = (1.0 - tn) * (1.0 - s);
  cv::Mat W;
  cv::addWeighted(t.base, f, probe.whiteLayer(), s, 0, W);
  cv::addWeighted(W, 1, probe.toneLayerPos(), tn, 0, want);
  EXPECT_SAME_PICTURE(out, want, 0);
}

// ---- Brushes on a textured picture -------------------------------------------------------------

// A stroke of two overlapping discs over the left eye and cheek, 255 inside, 0 outside.
cv::Mat strokeMask(cv::Size size) {
  cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
  cv::circle(m, {160, 215}, 18, cv::Scalar(255), -1);
  cv::circle(m, {172, 240}, 14, cv::Scalar(255), -1);
  return m;
}

// The stroke blurred K x K (K = 25), then base + w s (overlay - base) through the weighted blend
// with weights 1 - s and s; the bright-eye overlay is the layer times 1.2.
TEST(TexturedBrushes, BrightEyeAndDarkCircleBlendTheirLayersThroughTheBlurredStroke) {
  Engine t;
  ASSERT_TRUE(t.e.prepareBrightEyeLayers());
  ASSERT_TRUE(t.e.prepareDarkCircleLayer());
  FaceBeautyRetouchProbe probe(t.e);
  const int K = faceKernelOf(t.pts);
  cv::Mat blurred = strokeMask(t.base.size());
  cv::blur(blurred, blurred, {K, K});
  const float s = float(45 / 100.0), a = float(1 - double(s));
  cv::Mat bright;
  probe.brightEyeLayer().convertTo(bright, CV_8UC3, 1.2);
  struct Case {
    const char* name;
    bool (FaceBeautyProcess::*op)(cv::Mat&, cv::Mat&, float);
    cv::Mat overlay;
  };
  const Case cases[] = {
      {"bright eye", &FaceBeautyProcess::brushBrightEye, bright},
      {"dark circle", &FaceBeautyProcess::brushDarkCircle, probe.darkCircleLayer()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat stroke = strokeMask(t.base.size()), out;
    ASSERT_TRUE((t.e.*c.op)(out, stroke, 45));
    EXPECT_EQ(maxDiff(stroke, blurred), 0.0) << "the stroke is blurred in place";
    EXPECT_SAME_PICTURE(out, weightedBlendByHand(t.base, c.overlay, blurred, a, s), 0);
  }
}

// Ring colour from the pixels within one pixel of the stroke's edge, the patch blurred
// odd(K / 2) = 13, half the layer's detail put back, then 30 % of the way through the stroke
// blurred K x K.
TEST(TexturedBrushes, WrinkleStrokeFollowsItsPatchFormula) {
  Engine t;
  ASSERT_TRUE(t.e.prepareWrinkleLayer());
  const cv::Mat layer = FaceBeautyRetouchProbe(t.e).wrinkleLayer().clone();
  const int K = faceKernelOf(t.pts);
  // A picture that differs from the base the layer was made of.
  cv::Mat picture = texturedPicture(t.base.size(), 21);
  const cv::Mat stroke0 = strokeMask(t.base.size());
  const cv::Mat E = cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3});
  cv::Mat inner, outer;
  cv::erode(stroke0, inner, E);
  cv::dilate(stroke0, outer, E);
  const cv::Mat ring = outer ^ inner;
  long long sum[3] = {0, 0, 0};
  long long count = 0;
  for (int y = 0; y < ring.rows; ++y)
    for (int x = 0; x < ring.cols; ++x)
      if (ring.at<uchar>(y, x)) {
        ++count;
        for (int c = 0; c < 3; ++c) sum[c] += picture.at<cv::Vec3b>(y, x)[c];
      }
  ASSERT_GT(count, 0);
  cv::Mat F(picture.size(), CV_8UC3,
            cv::Scalar(double(sum[0] / count), double(sum[1] / count), double(sum[2] / count)));
  picture.copyTo(F, cv::Mat(255 - stroke0) != 0);
  const int fk = odd(K / 2);
  cv::blur(F, F, {fk, fk});
  cv::Mat Ff, D;
  F.convertTo(Ff, CV_32FC3);
  cv::Mat(Ff + 0.5 * (layer - cv::Scalar::all(128))).convertTo(D, CV_8UC3);
  cv::Mat blurred;
  cv::blur(stroke0, blurred, {K, K});
  const cv::Mat want = weightedBlendByHand(picture, D, blurred, 0.7f, 0.3f);
  cv::Mat stroke = stroke0.clone();
  ASSERT_TRUE(t.e.brushWrinkleRemoval(picture, stroke, 30));
  EXPECT_SAME_PICTURE(picture, want, 0);
}

// ---- The largest spot the one-click removal accepts ---------------------------------------------

// A 21 x 21 dark square on the cheek of the skin-coloured face at scale 2. The largest accepted
// blob area is 3.14 r^2 with r = (P54.y - P51.y) / 8 (maxArea exclusive): the square's blob area
// A is measured here on the detector's own marked pixels, and the nose lengths just below and
// just above the one whose disc equals A decide whether the square is inpainted.
TEST(SpotRemovalBound, LargestSpotIsTheDiscOfAnEighthOfTheNose) {
  const double scale = 2.0;
  cv::Mat picture = pelmar::test::skinFacePicture(scale, {}, 3);
  const cv::Rect square(280, 490, 21, 21);
  picture(square).setTo(cv::Scalar(90, 105, 130));
  auto withNose = [&](int n) {
    LandmarkList p = syntheticFrontalFace(scale);
    p[54].y = p[51].y + n;
    return p;
  };
  auto maxArea = [](const LandmarkList& p) {
    const float r = float((p[54].y - p[51].y) * 0.125);
    return float((r * 3.14) * r);
  };
  auto blobArea = [&](const LandmarkList& p) {
    cv::Mat masked = cv::Mat::zeros(picture.size(), picture.type());
    picture.copyTo(masked, faceSkinMask(picture, p));
    const cv::Mat marked = darkSpotMask(claheGray(masked), 40, 0.12f);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(marked.clone(), contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    for (const auto& c : contours)
      if (cv::pointPolygonTest(c, cv::Point2f(290, 500), false) > 0) return cv::moments(c).m00;
    return -1.0;
  };
  const double A = blobArea(withNose(144));
  ASSERT_GT(A, 300);
  // The shortest nose whose disc exceeds A, and the one before it.
  int n = 17;
  while (maxArea(withNose(n)) <= A) ++n;
  for (int nose : {n - 1, n}) {
    SCOPED_TRACE("nose " + std::to_string(nose));
    const LandmarkList p = withNose(nose);
    ASSERT_EQ(blobArea(p), A);
    const bool accepted = A < maxArea(p);
    EXPECT_EQ(accepted, nose == n);
    Engine t(p, picture);
    cv::Mat out;
    ASSERT_TRUE(t.e.applyAutoBlemishRemoval(out));
    EXPECT_EQ(maxDiff(out(square), picture(square)) > 20, accepted);
  }
}

}  // namespace
