// Iris search: Hough circles in crops around both eye rings, the distance check against the
// eye-centre points and the fallbacks.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ImageProcess.h"
#include "LogCapture.h"
#include "SyntheticFace.h"

using pelmar::test::LogCapture;

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's Hough transform hands buffers between its TBB threads, a hand-over ThreadSanitizer
// cannot see in the uninstrumented library: OpenCV runs serially here, our own threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

// Eye rings spanning width x height around the centre points P74 and P83 (other points of the
// frontal face stay where they are).
LandmarkList eyes(cv::Point2d left, cv::Point2d right, double width, double height) {
  LandmarkList p = pelmar::test::syntheticFrontalFace(2.0);
  const auto ring = [&](int first, cv::Point2d c, bool mirrored) {
    // outer/inner corner, upper lid, inner/outer corner, lower lid: 8 points on an ellipse
    for (int k = 0; k < 8; ++k) {
      const double a = 3.14159265358979 * k / 4;
      const double x = (mirrored ? 1 : -1) * std::cos(a) * width / 2;
      p[first + k] = {c.x + x, c.y - std::sin(a) * height / 2};
    }
  };
  ring(66, left, false);   // P66 outer (smaller x), P70 inner
  ring(75, right, false);  // P75 inner (smaller x), P79 outer
  p[74] = left;
  p[83] = right;
  return p;
}

TEST(IrisSearch, FindsBothIrisCircles) {
  cv::Mat mask = cv::Mat::zeros(600, 800, CV_8UC1);
  const cv::Point2d left(300, 300), right(500, 300);
  cv::circle(mask, cv::Point(300, 300), 14, cv::Scalar(255), cv::FILLED);
  cv::circle(mask, cv::Point(500, 300), 11, cv::Scalar(255), cv::FILLED);
  const LandmarkList p = eyes(left, right, 80, 30);
  cv::Point lc, rc;
  int r = 0;
  ASSERT_TRUE(getIrisParameter(mask, p, lc, rc, r));
  EXPECT_NEAR(lc.x, 300, 2);
  EXPECT_NEAR(lc.y, 300, 2);
  EXPECT_NEAR(rc.x, 500, 2);
  EXPECT_NEAR(rc.y, 300, 2);
  EXPECT_NEAR(r, 14, 1) << "the larger radius of the two";
}

TEST(IrisSearch, EmptyMaskFallsBackToCentrePointsAndEyeWidths) {
  LogCapture log;
  const cv::Mat mask = cv::Mat::zeros(600, 800, CV_8UC1);
  const LandmarkList p = eyes({300.7, 300.2}, {500.9, 299.5}, 80, 30);
  cv::Point lc, rc;
  int r = 0;
  ASSERT_TRUE(getIrisParameter(mask, p, lc, rc, r));
  EXPECT_EQ(lc, cv::Point(300, 300));
  EXPECT_EQ(rc, cv::Point(500, 299));
  EXPECT_EQ(r, static_cast<int>((p[70].x - p[66].x + p[79].x - p[75].x) / 8.4));
  EXPECT_EQ(log.messages(google::GLOG_INFO).size(), 4u);
  EXPECT_TRUE(log.hasExact(google::GLOG_INFO, "can not find circle "));
  EXPECT_TRUE(log.hasExact(google::GLOG_INFO, "get left iris parameter err !"));
  EXPECT_TRUE(log.hasExact(google::GLOG_INFO, "get right iris parameter err !"));
}

TEST(IrisSearch, FallbackRadiusFromTwoEyeWidths) {
  LandmarkList p(134);
  p[66].x = 10;
  p[70].x = 60;
  p[75].x = 100;
  p[79].x = 146;
  EXPECT_EQ(irisFallbackRadius(p), 11);  // trunc(96 / 8.4)
}

TEST(IrisSearch, RightEyeHasTheTighterDistanceLimit) {
  // Rings 60 x 20 give crops of 100 x 60; a circle 20 pixels from the centre point passes on the
  // left (400 <= 600) and fails on the right (400 > 200).
  LogCapture log;
  cv::Mat mask = cv::Mat::zeros(600, 800, CV_8UC1);
  const cv::Point2d left(300, 300), right(500, 300);
  cv::circle(mask, cv::Point(320, 300), 8, cv::Scalar(255), cv::FILLED);
  cv::circle(mask, cv::Point(520, 300), 8, cv::Scalar(255), cv::FILLED);
  const LandmarkList p = eyes(left, right, 60, 20);
  cv::Point lc, rc;
  int r = 0;
  ASSERT_TRUE(getIrisParameter(mask, p, lc, rc, r));
  EXPECT_NEAR(lc.x, 320, 2);
  EXPECT_EQ(rc, cv::Point(500, 300));
  EXPECT_EQ(r, irisFallbackRadius(p)) << "the right eye's fallback (14) beats the left circle (8)";
  EXPECT_TRUE(log.hasExact(google::GLOG_INFO, "get right iris parameter err !d: 400"));
  EXPECT_FALSE(log.contains(google::GLOG_INFO, "get left iris parameter err !"));
}

TEST(IrisSearch, EyesAtTheBorderAreClippedNotThrown) {
  // Rings within 20 pixels of every border: the crops are clipped to the picture and the centre
  // comes back in picture coordinates.
  cv::Mat mask = cv::Mat::zeros(120, 200, CV_8UC1);
  cv::circle(mask, cv::Point(22, 14), 7, cv::Scalar(255), cv::FILLED);
  for (const auto& centres : {std::pair<cv::Point2d, cv::Point2d>{{22, 14}, {185, 110}},
                              {{2, 2}, {198, 118}},
                              {{-30, -30}, {400, 400}}}) {
    const LandmarkList p = eyes(centres.first, centres.second, 24, 10);
    cv::Point lc, rc;
    int r = -1;
    EXPECT_NO_THROW(ASSERT_TRUE(getIrisParameter(mask, p, lc, rc, r)));
    EXPECT_GE(r, 0);
    if (centres.first == cv::Point2d(22, 14)) {
      EXPECT_NEAR(lc.x, 22, 2);
      EXPECT_NEAR(lc.y, 14, 2);
    }
  }
}

TEST(IrisSearch, RefusesAnEmptyMaskOrAnotherLandmarkCount) {
  LogCapture log;
  cv::Point lc(1, 2), rc(3, 4);
  int r = 5;
  EXPECT_FALSE(getIrisParameter(cv::Mat(), pelmar::test::syntheticFrontalFace(), lc, rc, r));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "input image is empty"));
  LandmarkList p = pelmar::test::syntheticFrontalFace();
  p.resize(136);
  EXPECT_FALSE(getIrisParameter(cv::Mat::zeros(460, 400, CV_8UC1), p, lc, rc, r));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "ldmks size error"));
  EXPECT_EQ(lc, cv::Point(1, 2));
  EXPECT_EQ(rc, cv::Point(3, 4));
  EXPECT_EQ(r, 5);
}

TEST(IrisCircle, SeveralCirclesTakeTheOneCoveringMostIris) {
  // Two discs far apart in one crop: the larger one holds more iris pixels.
  cv::Mat crop = cv::Mat::zeros(80, 160, CV_8UC1);
  cv::circle(crop, cv::Point(40, 40), 8, cv::Scalar(255), cv::FILLED);
  cv::circle(crop, cv::Point(115, 40), 18, cv::Scalar(255), cv::FILLED);
  cv::Point c;
  int r = 0;
  ASSERT_TRUE(findIrisCircle(crop, c, r));
  EXPECT_NEAR(c.x, 115, 2);
  EXPECT_NEAR(r, 18, 2);
  LogCapture log;
  EXPECT_FALSE(findIrisCircle(cv::Mat::zeros(50, 50, CV_8UC1), c, r));
  EXPECT_FALSE(findIrisCircle(cv::Mat(), c, r));
  EXPECT_TRUE(log.hasExact(google::GLOG_INFO, "can not find circle "));
}

}  // namespace
