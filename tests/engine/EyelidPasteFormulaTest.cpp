// The local double-eyelid paste worked out by hand: the crease anchors lifted by the height
// (positive heights up by half as much as negative ones down, in tenths of the brow-to-lid
// distance), the crease and shade colours from the sampled skin, the shade polygons, their fade
// and the tint. The paste must equal the picture built from those hand values with the crease
// line primitive (tested on its own) and the shade steps.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "ImageProcess.h"
#include "SyntheticFace.h"

namespace {

// The synthetic face at scale 2 on a flat picture of (B, G, R) = (60, 80, 50), no upper-lid
// labels (the lid points stay on the landmarks), crease type 1, with the brow points P40 and
// P48 raised by 6 and 10 rows (to (314, 362) and (486, 358)), so that each eye's brow-to-lid
// distance differs from the other's and from those of the neighbouring brow points. Both eyes:
// width 80, P104 and P105 24 rows below the lid tops, so q = 80 / 24 clamps to 5.5, a = 8, s = 6.6,
// w = 2.4. Left lid (280, 420) (300, 406) (320, 400) (340, 406) (360, 420); the anchors with d 2.3
// and f 0.5 2.1 2.0 1.4 1.2 1.6: (trunc(280 - 18.4), trunc(420 - 3.3)), (280, trunc(420 - 13.86)),
// (300, trunc(406 - 13.2)), (320, trunc(400 - 9.24)), (340, trunc(406 - 7.92)),
// (360, trunc(420 - 10.56)). The right eye mirrors it about column 400.
const std::vector<cv::Point2d> kLeftAnchors = {{261, 416}, {280, 406}, {300, 392},
                                               {320, 390}, {340, 398}, {360, 409}};
const std::vector<cv::Point2d> kRightAnchors = {{538, 416}, {520, 406}, {500, 392},
                                                {480, 390}, {460, 398}, {440, 409}};
constexpr float kWidth = 2.4f;
const cv::Scalar kSkin(60, 80, 50);
// Sample means (60, 80, 50): crease (max(m - 70, 0) each) and shade (m - 59, m - 62, m - 56).
const cv::Vec3b kCrease(0, 10, 0);
const cv::Vec3b kShade(1, 18, 0);
// Eye width 80: trunc(80 / 10) = 8, even, so 9.
constexpr int kShadeKernel = 9;

struct LiftCase {
  float height;
  // The brow-to-lid distances are |P68.y - P40.y| = 400 - 362 = 38 and |P77.y - P48.y| = 42,
  // so hL = 3.8 t and hR = 4.2 t with t = (height > 0 ? height / 2 : height / 5) / 50.
  float liftL, liftR;
  // A0, the lid points, A5 and the brow points pulled 40 % toward the anchors, rounded, then
  // moved up once more: y = trunc(y - h).
  std::vector<cv::Point> left, right;
};

// clang-format off
const LiftCase kLiftCases[] = {
    // t = -10 / 50: the anchors go down 0.76 and 0.84 rows; the second lift truncates back up.
    // E.g. the left A0 (261, 416.76) rounds to 417, 0.6 P40 + 0.4 A3 = (316.4, 373.504) to
    // (316, 374).
    {-50, -0.76f, -0.84f,
     {{261, 417}, {280, 420}, {300, 406}, {320, 400}, {340, 406}, {360, 420},
      {360, 410}, {364, 387}, {340, 380}, {316, 374}, {292, 380}, {268, 376}},
     {{538, 417}, {520, 420}, {500, 406}, {480, 400}, {460, 406}, {440, 420},
      {440, 410}, {436, 387}, {460, 380}, {484, 371}, {508, 380}, {532, 376}}},
    // t = -4 / 50: 0.304 and 0.336 rows down, A0 (261, 416.304) rounds back to 416.
    {-20, -0.304f, -0.336f,
     {{261, 416}, {280, 420}, {300, 406}, {320, 400}, {340, 406}, {360, 420},
      {360, 409}, {364, 387}, {340, 380}, {316, 373}, {292, 380}, {268, 376}},
     {{538, 416}, {520, 420}, {500, 406}, {480, 400}, {460, 406}, {440, 420},
      {440, 409}, {436, 387}, {460, 380}, {484, 371}, {508, 380}, {532, 376}}},
    {0, 0.f, 0.f,
     {{261, 416}, {280, 420}, {300, 406}, {320, 400}, {340, 406}, {360, 420},
      {360, 409}, {364, 387}, {340, 380}, {316, 373}, {292, 380}, {268, 376}},
     {{538, 416}, {520, 420}, {500, 406}, {480, 400}, {460, 406}, {440, 420},
      {440, 409}, {436, 387}, {460, 380}, {484, 371}, {508, 380}, {532, 376}}},
    // t = 25 / 50: 1.9 and 2.1 rows up; the left A0 (261, 414.1) rounds to 414 and moves to
    // trunc(412.1), the right one (538, 413.9) to 414 and trunc(411.9).
    {50, 1.9f, 2.1f,
     {{261, 412}, {280, 418}, {300, 404}, {320, 398}, {340, 404}, {360, 418},
      {360, 405}, {364, 384}, {340, 377}, {316, 370}, {292, 377}, {268, 373}},
     {{538, 411}, {520, 417}, {500, 403}, {480, 397}, {460, 403}, {440, 417},
      {440, 404}, {436, 383}, {460, 376}, {484, 367}, {508, 376}, {532, 372}}},
};
// clang-format on

std::vector<cv::Point2d> lifted(std::vector<cv::Point2d> anchors, float h) {
  for (cv::Point2d& a : anchors) a.y -= h;
  return anchors;
}

// The paste built from the hand values: both creases painted in `crease`, then the shade
// polygons filled, eroded and box-blurred twice with the k x k kernel, and the lid tinted at
// most 25 % toward `shade`.
cv::Mat handPaste(const cv::Mat& base, const LiftCase& c, const cv::Vec3b& crease,
                  const cv::Vec3b& shade) {
  cv::Mat left, painted;
  EXPECT_TRUE(doubleEyelidMap(base, lifted(kLeftAnchors, c.liftL), left, kWidth, crease.val));
  EXPECT_TRUE(doubleEyelidMap(left, lifted(kRightAnchors, c.liftR), painted, kWidth, crease.val));
  cv::Mat weight = cv::Mat::zeros(base.size(), CV_8UC1);
  cv::fillPoly(weight, std::vector<std::vector<cv::Point>>{c.left, c.right}, cv::Scalar(255),
               cv::LINE_8);
  const cv::Mat element =
      cv::getStructuringElement(cv::MORPH_ELLIPSE, {kShadeKernel, kShadeKernel});
  for (int pass = 0; pass < 2; ++pass) {
    cv::erode(weight, weight, element);
    cv::blur(weight, weight, {kShadeKernel, kShadeKernel}, {-1, -1}, cv::BORDER_REFLECT_101);
  }
  for (int y = 0; y < base.rows; ++y) {
    for (int x = 0; x < base.cols; ++x) {
      const uchar m = weight.at<uchar>(y, x);
      if (!m) continue;
      const float a = 0.25f * (static_cast<float>(m) / 255.f);
      cv::Vec3b& px = painted.at<cv::Vec3b>(y, x);
      for (int k = 0; k < 3; ++k) {
        px[k] = static_cast<uchar>(static_cast<int>(static_cast<float>(shade[k]) * a +
                                                    static_cast<float>(px[k]) * (1.f - a)));
      }
    }
  }
  return painted;
}

int differing(const cv::Mat& a, const cv::Mat& b) {
  return cv::countNonZero(cv::Mat(a != b).reshape(1));
}

TEST(EyelidPasteFormula, LiftColoursShadeAndFadeOnAFlatPicture) {
  LandmarkList p = pelmar::test::syntheticFrontalFace(2.0);
  p[40].y -= 6;
  p[48].y -= 10;
  const cv::Size size = pelmar::test::syntheticFaceSize(2.0);
  const cv::Mat noLid = cv::Mat::zeros(size, CV_8UC1);
  const cv::Mat base(size, CV_8UC3, kSkin);
  for (const LiftCase& c : kLiftCases) {
    SCOPED_TRACE("height " + std::to_string(c.height));
    cv::Mat picture = base.clone();
    ASSERT_TRUE(pasteDoubleEyelid1(picture, noLid, p, c.height, 1));
    const cv::Mat expected = handPaste(base, c, kCrease, kShade);
    EXPECT_EQ(differing(picture, expected), 0);
    // The comparison sees the crease colour on the painted pixels, the shade colour and the
    // lift: one unit off in a colour, or the lift of the other sign, is another picture.
    EXPECT_GT(differing(picture, handPaste(base, c, cv::Vec3b(0, 11, 0), kShade)), 0);
    EXPECT_GT(differing(picture, handPaste(base, c, kCrease, cv::Vec3b(1, 17, 0))), 0);
    if (c.liftL != 0) {
      LiftCase other = c;
      other.liftL = -c.liftL;
      other.liftR = -c.liftR;
      EXPECT_GT(differing(picture, handPaste(base, other, kCrease, kShade)), 0);
    }
    // The shade and the creases stay within the polygons' box widened by the kernel: the rest
    // of the picture is the skin.
    std::vector<cv::Point> all = c.left;
    all.insert(all.end(), c.right.begin(), c.right.end());
    const cv::Rect box = cv::boundingRect(all);
    const cv::Rect reach(box.x - kShadeKernel, box.y - kShadeKernel, box.width + 2 * kShadeKernel,
                         box.height + 2 * kShadeKernel);
    cv::Mat outside = picture.clone();
    outside(reach).setTo(kSkin);
    EXPECT_EQ(differing(outside, base), 0);
    EXPECT_GT(differing(picture(reach), base(reach)), 1000);
  }
}

// The crease line's fade on a 2000 x 1000 picture (drawn at its own size), grey 200 painted
// black, a flat curve at row 500 from minX = 100 to maxX = 400 with w = 20: L = 300, Z = 18,
// off = 118, stop = 382. Column strengths trunc(trunc(c - 100) / 18 * 255) rising (14, 28, 42,
// ... 240 at 117), 255 from 118 to 381, trunc((400 - c) / 18 * 255) falling (240 at 383 ...
// 14 at 399), 0 at maxX (no band there). In the middle of the band (row 490) the 5 x 5
// Gaussian acts along the row only: N = (s[c-2] + 4 s[c-1] + 6 s[c] + 4 s[c+1] + s[c+2]) / 16,
// rounded; alpha = round(0.85 N); the pixel is trunc(200 (1 - alpha / 255)).
TEST(EyelidCreaseFade, PaintedStrengthRisesAndFallsOverSixPercent) {
  struct Column {
    int c;
    int value;
  };
  const Column columns[] = {{98, 200},  {99, 199},  {100, 196}, {101, 189}, {102, 181},
                            {103, 171}, {106, 143}, {110, 105}, {115, 58},  {117, 40},
                            {118, 33},  {119, 30},  {120, 29},  {250, 29},  {380, 29},
                            {381, 30},  {382, 33},  {383, 40},  {385, 58},  {390, 105},
                            {398, 181}, {399, 189}, {400, 196}, {401, 199}, {402, 200}};
  const cv::Mat picture(1000, 2000, CV_8UC3, cv::Scalar::all(200));
  const cv::Vec3b black(0, 0, 0);
  cv::Mat out;
  ASSERT_TRUE(doubleEyelidMap(picture, {{100, 500.5}, {200, 500.5}, {300, 500.5}, {400, 500.5}},
                              out, 20, black.val));
  for (const Column& k : columns) {
    EXPECT_EQ(out.at<cv::Vec3b>(490, k.c), cv::Vec3b::all(static_cast<uchar>(k.value)))
        << "column " << k.c;
  }
}

}  // namespace
