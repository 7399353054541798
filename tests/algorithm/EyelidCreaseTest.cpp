// Double-eyelid crease: polynomial fit, the crease line in a mask and on a picture, the anchors
// of both eyes and the local paste.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "ImageProcess.h"
#include "LogCapture.h"
#include "SyntheticFace.h"

using pelmar::test::LogCapture;

namespace {

int countInColumn(const cv::Mat& m, int c, uchar v) {
  int n = 0;
  for (int r = 0; r < m.rows; ++r) n += m.at<uchar>(r, c) == v;
  return n;
}

// Four anchors on a gentle arch between columns x0 and x1 around row y.
std::vector<cv::Point2d> arch(double x0, double x1, double y) {
  const double d = (x1 - x0) / 3;
  return {{x0, y}, {x0 + d, y - 6}, {x0 + 2 * d, y - 6}, {x1, y}};
}

TEST(EyelidPolynomial, FitEvaluateAndBoundingBox) {
  std::vector<float> x, y;
  for (int i = 0; i < 8; ++i) {
    const float v = static_cast<float>(i) - 3;
    x.push_back(v);
    y.push_back(2 - v + 0.5f * v * v + 0.25f * v * v * v);
  }
  const std::vector<float> c = polyfit(x, y, 3);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_NEAR(c[0], 2, 1e-4);
  EXPECT_NEAR(c[1], -1, 1e-4);
  EXPECT_NEAR(c[2], 0.5, 1e-4);
  EXPECT_NEAR(c[3], 0.25, 1e-4);
  EXPECT_EQ(polyfit({}, {}, 3), std::vector<float>(4, 0.f));
  EXPECT_EQ(polyfit({1, 2}, {1}, 2), std::vector<float>(3, 0.f));

  EXPECT_FLOAT_EQ(polyval({2, -1, 0.5f, 0.25f}, 2), 2 - 2 + 2 + 2);
  EXPECT_FLOAT_EQ(polyval({}, 5), 0);
  EXPECT_FLOAT_EQ(polyval({7}, 0), 7);

  cv::Mat m = cv::Mat::zeros(20, 30, CV_8UC1);
  EXPECT_EQ(maskBoundingRect(m), cv::Rect(30, 20, -30, -20));
  m.at<uchar>(7, 5) = 1;
  EXPECT_EQ(maskBoundingRect(m), cv::Rect(5, 7, 0, 0));
  m.at<uchar>(12, 20) = 255;
  EXPECT_EQ(maskBoundingRect(m), cv::Rect(5, 7, 15, 5));
}

TEST(EyelidCrease, ThicknessBelowAndAboveTheCurve) {
  // 2000 x 1000 is drawn at its own size; w = 10 gives 11 rows per column, w = 25 gives 28.
  for (const auto& wr : {std::pair<float, int>{10.f, 11}, {25.f, 28}, {10.5f, 12}}) {
    cv::Mat mask = cv::Mat::zeros(1000, 2000, CV_8UC1);
    ASSERT_TRUE(
        doubleEyelid(mask, {{100, 500.5}, {200, 500.5}, {300, 500.5}, {400, 500.5}}, wr.first));
    EXPECT_EQ(countInColumn(mask, 250, 255), wr.second) << "w = " << wr.first;
    EXPECT_EQ(countInColumn(mask, 250, 0), 1000 - wr.second);
    EXPECT_EQ(mask.at<uchar>(500, 250), 255);
    EXPECT_EQ(mask.at<uchar>(500 - static_cast<int>(wr.first), 250), 255);
    // The last column (maxX itself) gets the curve pixel only.
    EXPECT_EQ(countInColumn(mask, 400, 255), 1);
    EXPECT_EQ(countInColumn(mask, 401, 255), 0);
    EXPECT_EQ(countInColumn(mask, 99, 255), 0);
  }
}

TEST(EyelidCrease, WorkingScaleKeepsThePictureSize) {
  // 1000 x 1000 is drawn enlarged by sqrt(2) and comes back at 1000 x 1000.
  cv::Mat mask = cv::Mat::zeros(1000, 1000, CV_8UC1);
  ASSERT_TRUE(doubleEyelid(mask, arch(300, 600, 500), 6));
  EXPECT_EQ(mask.size(), cv::Size(1000, 1000));
  EXPECT_GT(cv::countNonZero(mask), 300 * 4);
  cv::Mat picture(1000, 1000, CV_8UC3, cv::Scalar(200, 180, 170));
  cv::Mat out;
  const uchar colour[3] = {20, 30, 40};
  ASSERT_TRUE(doubleEyelidMap(picture, arch(300, 600, 500), out, 6, colour));
  EXPECT_EQ(out.size(), picture.size());
  EXPECT_EQ(out.type(), CV_8UC3);
  // Painted at most 85 % of the way towards the colour, on the line only.
  const cv::Vec3b mid = out.at<cv::Vec3b>(492, 450);
  EXPECT_LT(mid[0], 200);
  EXPECT_GT(mid[0], 20 + static_cast<int>(0.14 * 180));
  EXPECT_EQ(out.at<cv::Vec3b>(100, 100), cv::Vec3b(200, 180, 170));
  EXPECT_EQ(picture.at<cv::Vec3b>(492, 450), cv::Vec3b(200, 180, 170)) << "input untouched";
  // Away from the line a textured picture comes back pixel for pixel: the working scale does
  // not soften the rest of the picture.
  const cv::Mat texture = pelmar::test::texturedPicture({1000, 1000});
  ASSERT_TRUE(doubleEyelidMap(texture, arch(300, 600, 500), out, 6, colour));
  const cv::Rect far(0, 0, 1000, 450);
  EXPECT_EQ(cv::countNonZero(cv::Mat(out(far) != texture(far)).reshape(1)), 0);
  EXPECT_GT(cv::countNonZero(cv::Mat(out != texture).reshape(1)), 300);
}

TEST(EyelidCrease, AnchorRulesAndTheirErrors) {
  LogCapture log;
  cv::Mat mask = cv::Mat::zeros(1000, 2000, CV_8UC1);
  // Five anchors of which two share an x: the earlier is dropped, four remain.
  EXPECT_TRUE(doubleEyelid(mask, {{10, 500}, {20, 480}, {20, 490}, {30, 490}, {40, 500}}, 3));
  EXPECT_FALSE(doubleEyelid(mask, {{10, 500}, {10, 490}, {20, 490}, {30, 500}}, 3));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "anchors size error"));
  EXPECT_FALSE(doubleEyelid(mask, {{-1, 500}, {20, 490}, {30, 490}, {40, 500}}, 3));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "anchors err"));
  EXPECT_TRUE(doubleEyelid(mask, {{1900, 500}, {1950, 490}, {1980, 490}, {1999.5, 500}}, 3));
  EXPECT_FALSE(doubleEyelid(mask, {{1900, 500}, {1950, 490}, {1980, 490}, {2000, 500}}, 3));
  const double nan = std::nan("");
  EXPECT_FALSE(doubleEyelid(mask, {{nan, 500}, {20, 490}, {30, 490}, {40, 500}}, 3));
  // Width 0, an empty mask, a mask of another type: false without touching anything.
  cv::Mat before = mask.clone();
  EXPECT_FALSE(doubleEyelid(mask, arch(100, 200, 500), 0));
  EXPECT_FALSE(doubleEyelid(mask, arch(100, 200, 500), -3));
  cv::Mat empty;
  EXPECT_FALSE(doubleEyelid(empty, arch(100, 200, 500), 3));
  cv::Mat wrong(100, 100, CV_8UC3, cv::Scalar::all(0));
  EXPECT_FALSE(doubleEyelid(wrong, arch(10, 50, 50), 3));
  EXPECT_EQ(cv::countNonZero(mask != before), 0);
  // Two calls on one mask keep both lines.
  cv::Mat two = cv::Mat::zeros(1000, 2000, CV_8UC1);
  ASSERT_TRUE(doubleEyelid(two, arch(100, 300, 400), 5));
  ASSERT_TRUE(doubleEyelid(two, arch(1000, 1300, 600), 5));
  EXPECT_GT(countInColumn(two, 200, 255), 0);
  EXPECT_GT(countInColumn(two, 1100, 255), 0);
}

TEST(EyelidCrease, FadeReachesFullStrengthAfterSixPercent) {
  // minX = 10.7 and L = 50: off = trunc(13.7) = 13, stop = 57. On a flat curve the painted
  // line at column 57 is as dark as in the middle; towards the ends it fades.
  cv::Mat picture(1000, 2000, CV_8UC3, cv::Scalar(255, 255, 255));
  const uchar black[3] = {0, 0, 0};
  cv::Mat out;
  ASSERT_TRUE(doubleEyelidMap(picture, {{10.7, 500.5}, {30, 500.5}, {45, 500.5}, {60.7, 500.5}},
                              out, 8, black));
  const auto at = [&](int c) { return static_cast<int>(out.at<cv::Vec3b>(496, c)[0]); };
  EXPECT_EQ(at(54), at(35));
  EXPECT_EQ(at(20), at(35));
  EXPECT_GT(at(11), at(35));
  EXPECT_GT(at(57), at(35)) << "the fall starts at stop = 57, softened by the blur";
  EXPECT_GT(at(60), at(57));
  EXPECT_LT(at(35), 60);
  EXPECT_EQ(at(9), 255);
}

// Frontal face with an upper-lid band (id 12) over each eye and the pupils (id 8).
struct EyeFixture {
  LandmarkList p = pelmar::test::syntheticFrontalFace(2.0);
  cv::Mat labels = cv::Mat::zeros(pelmar::test::syntheticFaceSize(2.0), CV_8UC1);
  EyeFixture() {
    for (auto ring : {std::vector<int>{66, 67, 68, 69, 70}, std::vector<int>{75, 76, 77, 78, 79}}) {
      std::vector<cv::Point> band;
      for (int i : ring) band.emplace_back(cvRound(p[i].x), cvRound(p[i].y) + 2);
      for (auto it = ring.rbegin(); it != ring.rend(); ++it)
        band.emplace_back(cvRound(p[*it].x), cvRound(p[*it].y) - 10);
      cv::fillPoly(labels, std::vector<std::vector<cv::Point>>{band}, cv::Scalar(12));
    }
    cv::circle(labels, cv::Point(cvRound(p[74].x), cvRound(p[74].y)), 8, cv::Scalar(8), cv::FILLED);
    cv::circle(labels, cv::Point(cvRound(p[83].x), cvRound(p[83].y)), 8, cv::Scalar(8), cv::FILLED);
  }
};

TEST(EyelidAnchors, WorkedNumbers) {
  // P66.x = 100, P70.x = 160 and qL = 6 (P104 ten rows below P68): aL = 6, sL = 5.4, w = 1.8.
  LandmarkList p = pelmar::test::syntheticFrontalFace(1.0);
  p[66] = {100, 210};
  p[67] = {115, 203};
  p[68] = {130, 200};
  p[69] = {145, 203};
  p[70] = {160, 210};
  p[104] = {130, 210};
  const cv::Mat noLid = cv::Mat::zeros(460, 400, CV_8UC1);
  EyelidCreases e;
  ASSERT_TRUE(doubleEyelidCreases(noLid, p, 0, e));
  EXPECT_FLOAT_EQ(e.aL, 6);
  EXPECT_NEAR(e.sL, 5.4, 1e-5);
  EXPECT_NEAR(e.w, 1.8, 1e-6);
  ASSERT_EQ(e.left.size(), 6u);
  EXPECT_EQ(e.left[0], cv::Point2d(std::trunc(100 - 12.0), std::trunc(210 - 1.08)));
  EXPECT_EQ(e.left[1], cv::Point2d(100, std::trunc(210 - 9.72)));
  EXPECT_EQ(e.left[3], cv::Point2d(130, std::trunc(200 - 1.4 * 5.4)));
  EXPECT_EQ(e.left[5], cv::Point2d(160, std::trunc(210 - 1.6 * 5.4)));
  ASSERT_EQ(e.right.size(), 6u);
  EXPECT_GT(e.right[0].x, p[79].x) << "the right crease reaches beyond its outer corner";

  // Eye ratios: P104 on P68's row gives 5.5, a ratio of 9 is clamped to 7.5, a negative one
  // to 5.5 (seen through sL = q 0.15 aL).
  struct Case {
    double p104y;
    float q;
  };
  for (const Case& c : {Case{200, 5.5f}, Case{200 + 60.0 / 9, 7.5f}, Case{190, 5.5f}}) {
    p[104].y = c.p104y;
    ASSERT_TRUE(doubleEyelidCreases(noLid, p, 1, e));
    EXPECT_NEAR(e.sL, c.q * 0.15f * 6, 1e-4) << c.p104y;
  }
  LogCapture log;
  EXPECT_FALSE(doubleEyelidCreases(noLid, p, 3, e));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "no such type of doubleEyelids"));
  EXPECT_FALSE(doubleEyelidCreases(noLid, LandmarkList(100), 0, e));
}

TEST(EyelidAnchors, LidPointsSnapToTheLowerLidEdge) {
  const EyeFixture f;
  EyelidCreases withLid, without;
  ASSERT_TRUE(doubleEyelidCreases(f.labels, f.p, 0, withLid));
  ASSERT_TRUE(doubleEyelidCreases(cv::Mat::zeros(f.labels.size(), CV_8UC1), f.p, 0, without));
  // The band reaches 2 rows below the lid points: L2 (P68) moves down onto it, the middle
  // anchor with it; the lid points keep their columns.
  EXPECT_EQ(withLid.left[3].x, without.left[3].x);
  EXPECT_GT(withLid.left[3].y, without.left[3].y);
  EXPECT_EQ(withLid.right[3].x, without.right[3].x);
  EXPECT_GT(withLid.right[3].y, without.right[3].y);
  // L0, L1, L3 keep the smaller y, so they stay.
  EXPECT_EQ(withLid.left[1], without.left[1]);
}

// Lid bands of whole columns on the synthetic face at scale 1 (left lid points at columns 140,
// 150, 160, 170, 180; right at 260, 250, 240, 230, 220), chosen so that each keep-or-snap rule
// decides: the lowest lid row of each column with skin below it.
struct LidColumns {
  int first, last, bottom;
};
const LidColumns kLidBands[] = {
    {138, 142, 207}, {145, 175, 205}, {178, 182, 212},  // left: L0, L1 ... L3, L4
    {218, 222, 207}, {225, 255, 205}, {258, 262, 214},  // right: R4, R3 ... R1, R0
};

// The bands on the face at `scale` (rows and columns scaled with it).
cv::Mat lidBands(int scale) {
  cv::Mat labels = cv::Mat::zeros(460 * scale, 400 * scale, CV_8UC1);
  for (const LidColumns& b : kLidBands) {
    labels(cv::Range(196 * scale, b.bottom * scale + 1),
           cv::Range(b.first * scale, b.last * scale + 1))
        .setTo(12);
  }
  return labels;
}

// The anchors worked out by hand. Snapped lids: L = (140, 207) (smaller of 207 and P66's 210),
// (150, 203) (P67's 203 is smaller than 205), (160, 205) (snapped), (170, 203), (180, 212)
// (the larger of 212 and 210); R = (260, 214) (larger), (250, 203), (240, 205), (230, 203),
// (220, 207) (smaller). q = 40 / (212 - 200) clamps to 5.5 on both eyes; a = 4, s = 3.3,
// w = 0.03 * 40 = 1.2. Anchor k: (lid x, trunc(lid y - f_k s)); A0 extends d a beyond the
// outer corner. At scale 3 everything triples (a = 12, s = 9.9, w = 3.6), so that a factor one
// tenth off moves an anchor by a whole row.
struct AnchorCase {
  int scale;
  int type;
  std::vector<cv::Point2d> left, right;
};
const AnchorCase kAnchorCases[] = {
    // d 2.0, f 0.2 1.8 1.6 1.4 1.1 1.6: e.g. left A0 = (140 - 8, trunc(207 - 0.66)),
    // A5 = (180, trunc(212 - 5.28)).
    {1,
     0,
     {{132, 206}, {140, 201}, {150, 197}, {160, 200}, {170, 199}, {180, 206}},
     {{268, 213}, {260, 208}, {250, 197}, {240, 200}, {230, 199}, {220, 201}}},
    // d 2.3, f 0.5 2.1 2.0 1.4 1.2 1.6: left A0 = (trunc(140 - 9.2), trunc(207 - 1.65)).
    {1,
     1,
     {{130, 205}, {140, 200}, {150, 196}, {160, 200}, {170, 199}, {180, 206}},
     {{269, 212}, {260, 207}, {250, 196}, {240, 200}, {230, 199}, {220, 201}}},
    // d 1.8, f 0.01 1.6 1.7 2.0 1.2 1.5: left A3 = (160, trunc(205 - 6.6)).
    {1,
     2,
     {{132, 206}, {140, 201}, {150, 197}, {160, 198}, {170, 199}, {180, 207}},
     {{267, 213}, {260, 208}, {250, 197}, {240, 198}, {230, 199}, {220, 202}}},
    // Scale 3: L = (420, 621), (450, 609), (480, 615), (510, 609), (540, 636);
    // R = (780, 642), (750, 609), (720, 615), (690, 609), (660, 621).
    {3,
     0,
     {{396, 619}, {420, 603}, {450, 593}, {480, 601}, {510, 598}, {540, 620}},
     {{804, 640}, {780, 624}, {750, 593}, {720, 601}, {690, 598}, {660, 605}}},
    {3,
     1,
     {{392, 616}, {420, 600}, {450, 589}, {480, 601}, {510, 597}, {540, 620}},
     {{807, 637}, {780, 621}, {750, 589}, {720, 601}, {690, 597}, {660, 605}}},
    {3,
     2,
     {{398, 620}, {420, 605}, {450, 592}, {480, 595}, {510, 597}, {540, 621}},
     {{801, 641}, {780, 626}, {750, 592}, {720, 595}, {690, 597}, {660, 606}}},
};

void expectAnchors(const cv::Mat& labels, const AnchorCase& c) {
  SCOPED_TRACE("scale " + std::to_string(c.scale) + ", type " + std::to_string(c.type));
  EyelidCreases e;
  ASSERT_TRUE(doubleEyelidCreases(labels, pelmar::test::syntheticFrontalFace(c.scale), c.type, e));
  EXPECT_FLOAT_EQ(e.aL, 4.f * c.scale);
  EXPECT_FLOAT_EQ(e.aR, 4.f * c.scale);
  EXPECT_FLOAT_EQ(e.sL, 3.3f * c.scale);
  EXPECT_FLOAT_EQ(e.sR, 3.3f * c.scale);
  EXPECT_FLOAT_EQ(e.w, 1.2f * c.scale);
  EXPECT_EQ(e.left, c.left);
  EXPECT_EQ(e.right, c.right);
}

TEST(EyelidAnchors, TieRulesAndFactorTable) {
  for (const AnchorCase& c : kAnchorCases) expectAnchors(lidBands(c.scale), c);
}

// A parser's stray lid labels in the same columns but away from the eye (down the cheek, or just
// outside the ring's box widened by half its height: rows 191 ... 227 for both eyes here) leave
// the anchors where the clean map puts them.
TEST(EyelidAnchors, StrayLidLabelsBelowTheEyeAreIgnored) {
  cv::Mat labels = lidBands(1);
  labels(cv::Range(300, 311), cv::Range(130, 271)).setTo(12);  // a band across the cheeks
  labels(cv::Range(232, 234), cv::Range(130, 271)).setTo(12);  // just below the eye's box
  labels.at<uchar>(400, 160) = 12;                             // one pixel near the chin
  for (const AnchorCase& c : kAnchorCases) {
    if (c.scale == 1) expectAnchors(labels, c);
  }
  // Without the clean lid the stray labels are all there is: the lid points keep their rows.
  cv::Mat strayOnly = cv::Mat::zeros(460, 400, CV_8UC1);
  strayOnly(cv::Range(300, 311), cv::Range(130, 271)).setTo(12);
  EyelidCreases stray, none;
  ASSERT_TRUE(doubleEyelidCreases(strayOnly, pelmar::test::syntheticFrontalFace(1.0), 0, stray));
  ASSERT_TRUE(doubleEyelidCreases(cv::Mat::zeros(460, 400, CV_8UC1),
                                  pelmar::test::syntheticFrontalFace(1.0), 0, none));
  EXPECT_EQ(stray.left, none.left);
  EXPECT_EQ(stray.right, none.right);
}

TEST(EyelidMask, BothCreasesAsFullValues) {
  const EyeFixture f;
  cv::Mat mask = cv::Mat::zeros(f.labels.size(), CV_8UC1);
  ASSERT_TRUE(drawDoubleEyelidMask(mask, f.labels, f.p, 0));
  EXPECT_GT(cv::countNonZero(mask(cv::Rect(0, 0, mask.cols / 2, mask.rows))), 50);
  EXPECT_GT(cv::countNonZero(mask(cv::Rect(mask.cols / 2, 0, mask.cols / 2, mask.rows))), 50);
  // The crease lies above the middle of each upper lid, not on it.
  for (int i : {68, 77}) {
    const int c = cvRound(f.p[i].x), r = cvRound(f.p[i].y);
    EXPECT_EQ(mask.at<uchar>(r, c), 0);
    EXPECT_GT(cv::countNonZero(mask(cv::Rect(c, r - 30, 1, 28))), 0);
  }
  // A face cut off at the picture's edge fails on the extended end.
  LogCapture log;
  LandmarkList cut = f.p;
  for (cv::Point2d& q : cut) q.x -= f.p[66].x - 2;
  cv::Mat m2 = cv::Mat::zeros(f.labels.size(), CV_8UC1);
  EXPECT_FALSE(drawDoubleEyelidMask(m2, f.labels, cut, 0));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "anchors err"));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "doubleEyelid left error"));
}

TEST(EyelidPaste, PaintsBothEyesAndShadesTheLids) {
  const EyeFixture f;
  const cv::Mat base(f.labels.size(), CV_8UC3, cv::Scalar(150, 170, 200));
  for (float height : {0.f, 50.f, -50.f}) {
    cv::Mat picture = base.clone();
    ASSERT_TRUE(pasteDoubleEyelid1(picture, f.labels, f.p, height, 2));
    const cv::Mat changed = cv::Mat(cv::abs(picture - base)).reshape(1) != 0;
    EXPECT_GT(cv::countNonZero(changed), 100);
    // Nothing moves far from the eyes (the mouth stays).
    EXPECT_EQ(picture.at<cv::Vec3b>(cvRound(f.p[87].y), cvRound(f.p[87].x)),
              base.at<cv::Vec3b>(0, 0));
    // The crease (the band mean, 70 darker) shows above the lid middle.
    double darkest = 0;
    cv::minMaxLoc(
        picture(cv::Rect(cvRound(f.p[68].x), cvRound(f.p[68].y) - 30, 1, 30)).reshape(1).col(0),
        &darkest);
    EXPECT_LT(darkest, 135) << "height " << height;
  }
}

// On a flat picture the sampling bands between brow and eye have the means (60, 80, 50): the
// lids are tinted 25 % towards the shade colour (1, 18, 0), so away from the creases the most
// tinted pixel, where the shade is full, is trunc(0.25 shade + 0.75 picture) = (45, 64, 37)
// (45.25, 64.5, 37.5), and no pixel there is tinted further.
TEST(EyelidPaste, ShadeColourFromTheBandMeans) {
  const EyeFixture f;
  const cv::Mat base(f.labels.size(), CV_8UC3, cv::Scalar(60, 80, 50));
  cv::Mat picture = base.clone();
  ASSERT_TRUE(pasteDoubleEyelid1(picture, f.labels, f.p, 0, 0));
  // The creases of height 0 and the reach of their soft edges.
  cv::Mat creases = cv::Mat::zeros(f.labels.size(), CV_8UC1);
  ASSERT_TRUE(drawDoubleEyelidMask(creases, f.labels, f.p, 0));
  cv::dilate(creases, creases, cv::getStructuringElement(cv::MORPH_RECT, {9, 9}));
  cv::Vec3b most(60, 80, 50);
  int shaded = 0;
  for (int y = 0; y < picture.rows; ++y) {
    for (int x = 0; x < picture.cols; ++x) {
      const cv::Vec3b v = picture.at<cv::Vec3b>(y, x);
      if (creases.at<uchar>(y, x) || v == cv::Vec3b(60, 80, 50)) continue;
      ++shaded;
      EXPECT_TRUE(v[0] >= 45 && v[1] >= 64 && v[2] >= 37) << v << " at " << cv::Point(x, y);
      if (std::tie(v[0], v[1], v[2]) < std::tie(most[0], most[1], most[2])) most = v;
    }
  }
  ASSERT_GT(shaded, 100);
  EXPECT_EQ(most, cv::Vec3b(45, 64, 37));
}

TEST(EyelidPaste, HostileLandmarksAndInputsAreRefusedOrSurvived) {
  LogCapture log;
  const EyeFixture f;
  const cv::Mat base(f.labels.size(), CV_8UC3, cv::Scalar(90, 100, 110));
  // Empty sampling bands (brows mirrored, brows below the eyes): defined colours, no division.
  LandmarkList p = f.p;
  std::swap(p[39], p[41]);
  std::swap(p[47], p[49]);
  cv::Mat picture = base.clone();
  EXPECT_TRUE(pasteDoubleEyelid1(picture, f.labels, p, 10, 0));
  p = f.p;
  for (int i = 33; i <= 50; ++i) p[i].y = f.p[68].y + 40;
  picture = base.clone();
  EXPECT_TRUE(pasteDoubleEyelid1(picture, f.labels, p, 10, 1));
  // Bad type, a picture of another type: false, the picture untouched.
  picture = base.clone();
  EXPECT_FALSE(pasteDoubleEyelid1(picture, f.labels, f.p, 10, 7));
  EXPECT_EQ(cv::countNonZero(cv::Mat(picture != base).reshape(1)), 0);
  cv::Mat gray = cv::Mat::zeros(f.labels.size(), CV_8UC1);
  EXPECT_FALSE(pasteDoubleEyelid1(gray, f.labels, f.p, 10, 0));
  // A label map of another size never reads outside itself.
  picture = base.clone();
  EXPECT_TRUE(pasteDoubleEyelid1(picture, cv::Mat::zeros(40, 40, CV_8UC1), f.p, 10, 0));
  // Degenerate eyes (all points on one spot) fail cleanly on the anchors.
  picture = base.clone();
  EXPECT_FALSE(
      pasteDoubleEyelid1(picture, f.labels, LandmarkList(134, cv::Point2d(300, 300)), 0, 0));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "doubleEyelidMap left error"));
}

}  // namespace
