/*
 * Checks the skin mask, dark-spot mask, gray equalising, blemish detection and inpainting on small
 * drawn pictures whose right answers are known. The skin mask gets an invented landmark set, so
 * probe pixels can be placed on either side of an edge. The dark-spot mask and the equalised gray
 * picture are tested alone, then chained to show a dark area that blemish detection has to pass
 * over. Inpainting is compared with cv::inpaint run on the whole picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "ImageProcess.h"
#include "LogCapture.h"

namespace {

// k points on a circle, written into landmarks first .. first + k - 1 of `pts`.
void ring(LandmarkList& pts, std::vector<int> ids, cv::Point2d centre, double r) {
  for (size_t i = 0; i < ids.size(); ++i) {
    // The ids are used in list order, so the list sets the order around the circle and need not be
    // consecutive. With 8 ids the step is 45 degrees: the first lands at centre + (r, 0), the
    // third at centre + (0, r).
    const double a = 2 * CV_PI * i / ids.size();
    pts[ids[i]] = centre + cv::Point2d(r * std::cos(a), r * std::sin(a));
  }
}

std::vector<int> range(int first, int last) {
  std::vector<int> ids;
  for (int i = first; i <= last; ++i) ids.push_back(i);
  return ids;
}

// A 200 x 200 face: the outline is the rectangle x 10.5 .. 190.5, y 20.5 .. 179.5 (half-pixel
// coordinates that show the rounding), the features are small discs; the right eye overlaps the
// right brow.
LandmarkList syntheticFace() {
  LandmarkList pts(134, cv::Point2d(100, 100));
  // Listed in ring order: down the left side, along the bottom, up the right side and back along
  // the top, with the ids jumping from 30 to 107. Id 131 ends the ring, so a list cut to 131
  // entries, ids 0 to 130, lacks an outline point.
  const std::vector<std::pair<int, cv::Point2d>> outline = {
      {2, {10.5, 20.5}},    {6, {10.5, 80}},    {10, {10.5, 140}},    {14, {10.5, 179.5}},
      {18, {80, 179.5}},    {22, {130, 179.5}}, {26, {190.5, 179.5}}, {30, {190.5, 100}},
      {107, {190.5, 20.5}}, {111, {160, 20.5}}, {115, {130, 20.5}},   {119, {100, 20.5}},
      {123, {70, 20.5}},    {127, {40, 20.5}},  {131, {11.5, 20.5}}};
  for (const auto& [i, p] : outline) pts[i] = p;
  ring(pts, range(33, 41), {50, 50}, 12);
  ring(pts, range(42, 50), {150, 50}, 12);
  ring(pts, range(66, 73), {50, 80}, 10);
  ring(pts, range(75, 82), {150, 62}, 10);
  ring(pts, {57, 58, 59, 60, 61, 62, 63, 54}, {100, 110}, 10);
  ring(pts, range(84, 95), {100, 150}, 15);
  return pts;
}

cv::Mat spotsPicture(uchar background, const std::vector<cv::Point>& spots, int radius) {
  cv::Mat pic(200, 200, CV_8UC3, cv::Scalar::all(background));
  for (const cv::Point& c : spots) cv::circle(pic, c, radius, cv::Scalar::all(90), -1);
  return pic;
}

}  // namespace

TEST(FaceSkinMask, SkinBetweenOutlineAndFeatures) {
  const cv::Mat pic(200, 200, CV_8UC3, cv::Scalar::all(128));
  const cv::Mat mask = faceSkinMask(pic, syntheticFace());
  ASSERT_EQ(mask.type(), CV_8UC1);
  ASSERT_EQ(mask.size(), pic.size());
  struct Case {
    std::string where;
    cv::Point pixel;
    uchar expected;
  };
  // At x 150 the right brow spans y 38 to 62 and the right eye y 52 to 72. So y 44 is in the brow
  // alone, y 69 in the eye alone and y 56 in both, where skin is expected again, as an even-odd
  // fill of all contours together gives.
  const Case cases[] = {
      {"cheek", {30, 120}, 255},
      {"other cheek", {170, 120}, 255},
      {"between the eyes", {100, 80}, 255},
      {"corner outside", {5, 5}, 0},
      {"below the chin", {100, 195}, 0},
      {"brow", {50, 50}, 0},
      {"eye", {50, 80}, 0},
      {"lower nose", {100, 110}, 0},
      {"lips", {100, 150}, 0},
      {"right brow only", {150, 44}, 0},
      {"right eye only", {150, 69}, 0},
      {"right brow and eye overlap", {150, 56}, 255},
      // x 10.5 and 190.5 round to even 10 and 190, y 179.5 to 180 (not truncated to 179)
      {"left edge 10", {10, 100}, 255},
      {"left of it", {9, 100}, 0},
      {"right edge 190", {190, 100}, 255},
      {"right of it", {191, 100}, 0},
      {"bottom edge 180", {100, 180}, 255},
      {"below it", {100, 181}, 0},
      {"top edge 20", {100, 20}, 255},
      {"above it", {100, 19}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(mask.at<uchar>(c.pixel), c.expected) << c.where;
  // No in-between values, such as an antialiased edge would leave.
  EXPECT_EQ(cv::countNonZero((mask != 0) & (mask != 255)), 0);
}

TEST(FaceSkinMask, TooFewLandmarksGiveAnEmptyMaskAndAnError) {
  pelmar::test::LogCapture log;
  LandmarkList pts = syntheticFace();
  pts.resize(131);
  // cv::Mat takes rows first and cv::Size takes width first, hence 60, 80 here and 80, 60 below.
  // The pixels are left unset because the expected result does not depend on them.
  const cv::Mat mask = faceSkinMask(cv::Mat(60, 80, CV_8UC3), pts);
  EXPECT_EQ(mask.size(), cv::Size(80, 60));
  EXPECT_EQ(cv::countNonZero(mask), 0);
  EXPECT_TRUE(log.contains(google::GLOG_ERROR, "faceSkinMask:"));
}

TEST(DarkSpotMask, UniformPicturesAndADarkDot) {
  struct Case {
    uchar value;
    int expected;
  };
  // D = v - 0.88 v: below 1 up to 8, at least 1 from 9 on.
  for (const Case& c : {Case{0, 255}, Case{8, 255}, Case{9, 0}, Case{200, 0}}) {
    const cv::Mat gray(120, 130, CV_8UC1, cv::Scalar(c.value));
    const cv::Mat mask = darkSpotMask(gray, 40, 0.12f);
    ASSERT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(mask != c.expected), 0) << int(c.value);
  }
  cv::Mat gray(120, 130, CV_8UC1, cv::Scalar(200));
  cv::circle(gray, {60, 50}, 2, cv::Scalar(120), -1);
  const cv::Mat mask = darkSpotMask(gray, 40, 0.12f);
  EXPECT_EQ(mask.at<uchar>(50, 60), 255);
  EXPECT_EQ(mask.at<uchar>(50, 66), 0);
  // A halo around the dot or a hollow centre would change this count.
  EXPECT_EQ(cv::countNonZero(mask), cv::countNonZero(gray == 120));
}

TEST(ClaheGray, GivesOneEqualisedChannel) {
  cv::Mat pic(140, 140, CV_8UC3);
  // Integer division gives steps of 3 or 4 columns from 100 to 139. The input's own range is 39,
  // so a plain gray conversion would fail the check below.
  for (int y = 0; y < pic.rows; ++y)
    for (int x = 0; x < pic.cols; ++x) pic.at<cv::Vec3b>(y, x) = cv::Vec3b::all(100 + x * 40 / 140);
  const cv::Mat gray = claheGray(pic);
  ASSERT_EQ(gray.type(), CV_8UC1);
  ASSERT_EQ(gray.size(), pic.size());
  double lo, hi;
  cv::minMaxLoc(gray, &lo, &hi);
  EXPECT_GT(hi - lo, 40);  // the 40-level ramp is stretched
}

TEST(DetectBlemishes, FindsSmallDarkSpotsOnly) {
  // About the areas of discs of radius 2 and 10. The drawn spots of radius 4 cover about 50 pixels
  // and fall between; the black square below, 70 x 70 = 4900, is far above.
  const float minArea = 12.56f, maxArea = 314.f;
  // A leftover entry shows that the list is emptied and not appended to.
  std::vector<cv::KeyPoint> spots = {cv::KeyPoint(1, 1, 1)};
  detectBlemishes(cv::Mat(200, 200, CV_8UC3, cv::Scalar::all(170)), spots, minArea, maxArea);
  EXPECT_TRUE(spots.empty());

  const std::vector<cv::Point> centres = {{60, 60}, {140, 70}, {100, 150}};
  detectBlemishes(spotsPicture(170, centres, 4), spots, minArea, maxArea);
  ASSERT_EQ(spots.size(), centres.size());
  for (const cv::Point& c : centres) {
    bool found = false;
    for (const cv::KeyPoint& k : spots) found |= cv::norm(k.pt - cv::Point2f(c)) < 2.0;
    EXPECT_TRUE(found) << c;
  }

  // A large black area is marked as dark but is no blemish.
  cv::Mat pic = spotsPicture(170, {{40, 40}}, 4);
  cv::rectangle(pic, cv::Rect(100, 100, 70, 70), cv::Scalar::all(0), -1);
  EXPECT_EQ(darkSpotMask(claheGray(pic), 40, 0.12f).at<uchar>(135, 135), 255);
  detectBlemishes(pic, spots, minArea, maxArea);
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_LT(cv::norm(spots[0].pt - cv::Point2f(40, 40)), 2.0);
}

TEST(InpaintRegion, FillsMarkedPixelsAndCopiesWithAnEmptyMask) {
  const cv::Mat pic = spotsPicture(170, {{100, 100}}, 5);
  const cv::Mat before = pic.clone();
  const cv::Mat none = inpaintRegion(pic, cv::Mat::zeros(pic.size(), CV_8UC1));
  EXPECT_EQ(cv::norm(none, pic, cv::NORM_INF), 0);
  // Equal pixels at another address: even with nothing to fill, the result is a separate copy.
  EXPECT_NE(none.data, pic.data);

  cv::Mat mask = cv::Mat::zeros(pic.size(), CV_8UC1);
  // Radius 8 leaves a margin around the spot of radius 5, so the pixels just outside the mask are
  // plain 170 and the fill has no dark value to carry in.
  cv::circle(mask, {100, 100}, 8, cv::Scalar(255), -1);
  const cv::Mat healed = inpaintRegion(pic, mask);
  EXPECT_EQ(cv::norm(pic, before, cv::NORM_INF), 0);
  EXPECT_LE(cv::norm(healed, cv::Mat(pic.size(), CV_8UC3, cv::Scalar::all(170)), cv::NORM_INF), 3);
}

// Only the marked pixels' neighbourhood is inpainted: the result must be the whole picture's,
// to the byte, for marks inside, at the edges and corners, apart and together.
TEST(InpaintRegion, WorkingInTheMarkedBoxGivesTheWholePicturesResult) {
  cv::Mat pic(300, 420, CV_8UC3);
  cv::RNG rng(12);
  rng.fill(pic, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(pic, pic, cv::Size(9, 9), 3);  // texture the method can carry inwards
  struct Case {
    const char* name;
    std::vector<std::pair<cv::Point, int>> discs;
  };
  // The edge and corner discs reach past the picture, for example x 3 - 12 = -9, so a box grown
  // around the marks must be clipped to it.
  const Case cases[] = {
      {"inside", {{{200, 150}, 10}}}, {"left edge", {{{3, 120}, 12}}},
      {"corner", {{{417, 297}, 9}}},  {"two apart", {{{60, 60}, 6}, {{350, 240}, 7}}},
      {"large", {{{210, 150}, 60}}},
  };
  for (const Case& c : cases) {
    cv::Mat mask = cv::Mat::zeros(pic.size(), CV_8UC1);
    for (const auto& d : c.discs) cv::circle(mask, d.first, d.second, cv::Scalar(255), -1);
    cv::Mat whole;
    // The radius 15 and the Telea method have to match what inpaintRegion uses, or the byte
    // comparison fails.
    cv::inpaint(pic, mask, whole, 15, cv::INPAINT_TELEA);
    const cv::Mat local = inpaintRegion(pic, mask);
    EXPECT_EQ(cv::norm(local, whole, cv::NORM_INF), 0) << c.name;
    EXPECT_GT(cv::norm(local, pic, cv::NORM_INF), 0) << c.name << ": nothing was inpainted";
  }
}
