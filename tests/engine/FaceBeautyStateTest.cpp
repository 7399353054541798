// Engine state and face analysis: direction, levelling, setters and accessors, analysis errors.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "LogCapture.h"
#include "SyntheticFace.h"

using pelmar::test::LogCapture;

namespace {

// A frontal face whose widths left and right of the nose root at P51 are a and b.
LandmarkList faceWithHalves(float a, float b) {
  LandmarkList p = pelmar::test::syntheticFrontalFace(1.0);
  p[51].x = 200;
  p[0].x = 200 - a;
  p[32].x = 200 + b;
  return p;
}

TEST(FaceDirection, FollowsTheRatioOfTheTwoHalves) {
  struct Case {
    float a, b;
    int direction;
  };
  const std::vector<Case> cases = {
      {125, 100, -1},                                 // 1.25 exactly: bounds are exclusive
      {120, 100, 1},  {100, 100, 1},   {80, 100, 1},  // 0.8f lies above 0.8 in double precision
      {1200, 100, 2}, {1000, 100, -1},                // 10 exactly
      {5, 100, 0},    {10, 100, -1},   {200, 100, -1}, {50, 0, 2},  // P32 on the nose root's column
      {0, 0, -1},                                                   // P0, P51, P32 on one column
      {-120, 100, 1},  // the ratio's absolute value counts
  };
  for (const Case& c : cases) {
    FaceBeautyProcess engine;
    engine.setLandmarks(faceWithHalves(c.a, c.b));
    EXPECT_EQ(engine.getFaceDirection(), c.direction) << c.a << " / " << c.b;
  }
}

TEST(FaceDirection, NeedsAFullLandmarkSet) {
  FaceBeautyProcess engine;
  LogCapture log;
  EXPECT_EQ(engine.getFaceDirection(), -1);
  EXPECT_EQ(log.messages(google::GLOG_ERROR).size(), 1u);
}

// Landmarks whose eye-and-brow groups have their means at `left` and `right`.
LandmarkList tiltedEyes(cv::Point2d left, cv::Point2d right) {
  LandmarkList p = pelmar::test::syntheticFrontalFace(1.0);
  for (int i : {72, 66, 70, 33, 35, 37}) p[i] = left;
  for (int i : {81, 75, 79, 42, 44, 46}) p[i] = right;
  p[54] = {200, 260};
  return p;
}

// Mean row of the bright pixels in column x.
double brightRow(const cv::Mat& gray, int x) {
  double sum = 0, n = 0;
  for (int y = 0; y < gray.rows; ++y) {
    if (gray.at<uchar>(y, x) > 128) {
      sum += y;
      ++n;
    }
  }
  return n > 0 ? sum / n : -1;
}

TEST(LevelFace, RotatesATiltedFaceLevel) {
  FaceBeautyProcess engine;
  const cv::Point2d left(150, 200), right(250, 210);  // a drop of 10 over 100: about 5.71 degrees
  const LandmarkList pts = tiltedEyes(left, right);
  engine.setLandmarks(pts);
  engine.setImage(cv::Mat(400, 400, CV_8UC3, cv::Scalar::all(0)));
  cv::Mat picture(400, 400, CV_8UC1, cv::Scalar(0));
  // A line through both group means, long enough to measure its slope after the rotation.
  const cv::Point2d dir = (right - left) / 100.0;
  cv::line(picture, left - dir * 60, right + dir * 60, cv::Scalar(255), 3, cv::LINE_AA);
  const double before = std::atan2(brightRow(picture, 290) - brightRow(picture, 110), 180.0);
  EXPECT_NEAR(before * 180 / CV_PI, 5.71, 0.3);
  cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGR);
  ASSERT_TRUE(engine.levelFace(picture));
  EXPECT_EQ(picture.size(), cv::Size(400, 400));
  cv::Mat gray;
  cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
  const double yl = brightRow(gray, 110), yr = brightRow(gray, 290);
  ASSERT_GE(yl, 0);
  ASSERT_GE(yr, 0);
  const double degrees = std::atan2(yr - yl, 180.0) * 180 / CV_PI;
  EXPECT_NEAR(degrees, 0.0, 0.3) << "still tilted after levelling";
  LandmarkList after;
  engine.getLandmarks(after);
  EXPECT_EQ(after, pts) << "levelFace changes only the picture it is given";
}

TEST(LevelFace, LevelEyesLeaveThePictureUnchanged) {
  FaceBeautyProcess engine;
  engine.setLandmarks(tiltedEyes({150, 200}, {250, 200}));
  const cv::Mat original = pelmar::test::texturedPicture({400, 400});
  cv::Mat picture = original.clone();
  ASSERT_TRUE(engine.levelFace(picture));
  EXPECT_EQ(cv::norm(picture, original, cv::NORM_INF), 0);
}

TEST(LevelFace, WithoutAFullLandmarkSetTheShapeIsUntouched) {
  FaceBeautyProcess engine;
  LogCapture log;
  cv::Mat picture = pelmar::test::texturedPicture({50, 40});
  const cv::Mat before = picture.clone();
  EXPECT_FALSE(engine.levelFace(picture));
  EXPECT_EQ(cv::norm(picture, before, cv::NORM_INF), 0);
  EXPECT_TRUE(log.contains(google::GLOG_ERROR, "levelFace"));
}

TEST(BaseState, SettersAndGettersCopyDeeply) {
  FaceBeautyProcess engine;
  cv::Mat picture = pelmar::test::texturedPicture({60, 50});
  const cv::Mat original = picture.clone();
  engine.setImage(picture);
  engine.setLandmarks(pelmar::test::syntheticFrontalFace(0.1));
  picture.setTo(cv::Scalar::all(0));
  cv::Mat out;
  LandmarkList pts;
  ASSERT_TRUE(engine.applyEyeSize(out, pts, 0.f));  // x = 0 returns the base copy
  EXPECT_EQ(cv::norm(out, original, cv::NORM_INF), 0) << "setImage kept a view";

  cv::Mat mask(50, 60, CV_8UC1, cv::Scalar(7));
  engine.setSegMask(mask);
  mask.setTo(0);
  cv::Mat got;
  engine.getSegMask(got);
  EXPECT_EQ(cv::countNonZero(got != 7), 0) << "setSegMask kept a view";
  got.setTo(1);
  cv::Mat again;
  engine.getSegMask(again);
  EXPECT_EQ(cv::countNonZero(again != 7), 0) << "getSegMask handed out the engine's buffer";
}

TEST(BaseState, PointAccessors) {
  FaceBeautyProcess engine;
  LandmarkList p = pelmar::test::syntheticFrontalFace(1.0);
  engine.setLandmarks(p);
  cv::Point2d a, b;
  ASSERT_TRUE(engine.getJLinePoints(a, b));
  EXPECT_EQ(a, p[8]);
  EXPECT_EQ(b, p[16]);
  ASSERT_TRUE(engine.getNoseTip(a));
  EXPECT_EQ(a, p[54]);
  ASSERT_TRUE(engine.getELinePoints(a, b));
  EXPECT_EQ(a, p[132]);
  EXPECT_EQ(b, p[133]);
  p.push_back({11, 12});  // a side face's profile nose tip and chin
  p.push_back({13, 14});
  engine.setLandmarks(p);
  ASSERT_TRUE(engine.getELinePoints(a, b));
  EXPECT_EQ(a, cv::Point2d(11, 12));
  EXPECT_EQ(b, cv::Point2d(13, 14));

  // Too few points: an error instead of reading past the list; outputs untouched.
  engine.setLandmarks({{1, 1}});
  LogCapture log;
  a = b = {-1, -1};
  EXPECT_FALSE(engine.getELinePoints(a, b));
  EXPECT_FALSE(engine.getJLinePoints(a, b));
  EXPECT_FALSE(engine.getNoseTip(a));
  EXPECT_EQ(a, cv::Point2d(-1, -1));
  EXPECT_EQ(b, cv::Point2d(-1, -1));
  EXPECT_EQ(log.messages(google::GLOG_ERROR).size(), 3u);
}

TEST(Analysis, EmptyPictureChangesNothing) {
  FaceBeautyProcess engine;
  const cv::Mat picture = pelmar::test::texturedPicture({30, 20});
  engine.setImage(picture);
  const LandmarkList pts = pelmar::test::syntheticFrontalFace(0.05);
  engine.setLandmarks(pts);
  LogCapture log;
  EXPECT_FALSE(engine.detectLandmarks(cv::Mat(0, 0, CV_8UC3)));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "input image is empty"));
  cv::Mat out;
  LandmarkList outPts;
  ASSERT_TRUE(engine.applyEyeSize(out, outPts, 0.f));
  EXPECT_EQ(cv::norm(out, picture, cv::NORM_INF), 0);
  LandmarkList kept;
  engine.getLandmarks(kept);
  EXPECT_EQ(kept, pts);
}

TEST(Analysis, UnloadedModelsFailWithTheirMessages) {
  FaceBeautyProcess engine;
  LogCapture log;
  EXPECT_FALSE(engine.initModels("/nonexistent/models"));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, " faceDetector init err"));
  const cv::Mat picture = pelmar::test::texturedPicture({64, 48});
  EXPECT_FALSE(engine.detectLandmarks(picture));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "get land marks err."));
  EXPECT_FALSE(engine.computeSegMask());
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, " getSegMaskNcnn error!"));
  // The failed analysis still made the picture the base (the main window rejects it).
  engine.setLandmarks(pelmar::test::syntheticFrontalFace(0.1));
  cv::Mat out;
  LandmarkList pts;
  ASSERT_TRUE(engine.applyBigEyes(out, pts, 0.f));
  EXPECT_EQ(cv::norm(out, picture, cv::NORM_INF), 0);
}

}  // namespace
