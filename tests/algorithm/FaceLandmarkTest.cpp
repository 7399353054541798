// The landmark model on the pose runtime: box clipping, point rounding and clamping, skipped
// labels, refused pictures and construction failures.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "MMRTMFaceLandmark.h"
#include "ModelFixture.h"

using namespace pelmar::test;

namespace {

FaceRecord face(float x1, float y1, float x2, float y2, int label = 1) {
  FaceRecord r;
  r.box = FaceBox{x1, y1, x2, y2, 0.75f, "face", label, true};
  return r;
}

}  // namespace

TEST(FaceLandmarks, PointsAreRoundedAndClampedOntoThePicture) {
  TempDir dir;
  writeConstantSimccFolder(dir / "lm");
  MMRTMFaceLandmark model(dir / "lm", 256, 256);
  model.warmUp(2);
  const cv::Mat image(100, 100, CV_8UC3, cv::Scalar::all(0));
  // The second face reaches past the picture and is sent as (35,0)-(99,64); the label-2 face is
  // skipped.
  const std::vector<FaceRecord> faces = {face(0, 0, 64, 64), face(10, 10, 20, 20, 2),
                                         face(35, 0, 150, 64)};
  std::vector<FaceRecord> results(5);  // cleared first
  model.predictLandmarks(image, faces, results);
  ASSERT_EQ(results.size(), 2u);
  // Model x: -0.4, 10.5, 64.6 in the first box and 34.6, 45.5, 99.6 in the second.
  const std::vector<cv::Point2f> first = {{0, 32}, {11, 32}, {65, 32}};
  const std::vector<cv::Point2f> second = {{35, 32}, {46, 32}, {99, 32}};
  EXPECT_EQ(results[0].landmarks.points, first);
  EXPECT_EQ(results[1].landmarks.points, second);
  const std::vector<float> scores = {0.6f, 0.4f, 0.6f};
  EXPECT_EQ(results[0].landmarks.scores, scores);
  EXPECT_EQ(results[1].box.x2, 150.f);  // the face's own box, unclamped
  EXPECT_EQ(results[1].box.score, 0.75f);
  EXPECT_TRUE(results[1].box.hasBox);
}

TEST(FaceLandmarks, RefusesPicturesOfOtherLayoutsButOnlyWhenItHasAFace) {
  TempDir dir;
  writeConstantSimccFolder(dir / "lm");
  MMRTMFaceLandmark model(dir / "lm", 64, 64);
  const cv::Mat twoChannels(50, 50, CV_8UC2, cv::Scalar::all(0));
  std::vector<FaceRecord> results(1);
  // No face of label 1: nothing reaches the runtime, so the picture is never looked at.
  model.predictLandmarks(twoChannels, {face(0, 0, 20, 20, 0)}, results);
  EXPECT_TRUE(results.empty());

  const cv::Mat pictures[] = {twoChannels, cv::Mat(50, 50, CV_16UC3, cv::Scalar::all(0)),
                              cv::Mat(50, 50, CV_8UC(5), cv::Scalar::all(0))};
  for (const cv::Mat& picture : pictures) {
    results.resize(3);
    try {
      model.predictLandmarks(picture, {face(0, 0, 20, 20)}, results);
      ADD_FAILURE() << "accepted type " << picture.type();
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "not supported");
    }
    EXPECT_TRUE(results.empty());
  }
  // Grey and float pictures are fine.
  model.predictLandmarks(cv::Mat(50, 50, CV_32FC1, cv::Scalar::all(0)), {face(0, 0, 20, 20)},
                         results);
  EXPECT_EQ(results.size(), 1u);
}

TEST(FaceLandmarks, ConstructionFailuresAreReportedOnStandardError) {
  TempDir dir;
  struct Case {
    std::string folder;
    const char* err;
  };
  writeConstantSimccFolder(dir / "broken");
  std::ofstream(dir / "broken/pose_model.ini", std::ios::app) << "threads = many\n";
  const Case cases[] = {{dir / "missing", "file not exist"}, {dir / "broken", "invalid argument"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    std::string what;
    try {
      MMRTMFaceLandmark model(c.folder, 256, 256);
    } catch (const std::runtime_error& e) {
      what = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(what, c.err);
    const std::string line =
        "MMRTMFaceLandmark model init failed! weight_path: " + c.folder + ", err: " + c.err + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
}
