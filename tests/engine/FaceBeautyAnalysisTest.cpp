// Face analysis of a real photo with the shared detector and the real parser, once with each
// landmark folder (dlib-backed and the 106-point network).
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <iostream>
#include <string>

#include "FaceBeautyProcess.h"
#include "ModelFixture.h"
#include "SharedData.h"

namespace {

// Takes one photo from model loading to the segmentation mask, once for each landmark kind. Each
// step feeds the next: the models are loaded first, landmarks are then found on the picture, and
// the face direction and the mask are read from the same engine. A model folder that cannot be
// built skips the test instead of failing it.
class Analysis : public testing::TestWithParam<pelmar::test::LandmarkKind> {};

INSTANTIATE_TEST_SUITE_P(BothLandmarkFolders, Analysis,
                         testing::Values(pelmar::test::LandmarkKind::kDlib,
                                         pelmar::test::LandmarkKind::kPfld106),
                         [](const testing::TestParamInfo<pelmar::test::LandmarkKind>& info) {
                           return std::string(pelmar::test::landmarkKindName(info.param));
                         });

TEST_P(Analysis, TheAstronautFacesTheCamera) {
  const std::string photoRel = "testdata/faces/astronaut.png";
  const std::string photo = PELMAR_REQUIRE_SHARED(photoRel);
  PELMAR_SKIP_IF_MISSING(photo, photoRel);
  pelmar::test::TempDir dir;
  std::string why;
  if (!pelmar::test::makeSharedModelsFolder(dir.path(), &why, GetParam(),
                                            pelmar::test::ParserKind::kReal)) {
    GTEST_SKIP() << "no model folder: " << why;
  }
  FaceBeautyProcess engine;
  ASSERT_TRUE(engine.initModels(dir.path()));
  const cv::Mat picture = cv::imread(photo, cv::IMREAD_COLOR);
  ASSERT_FALSE(picture.empty());
  ASSERT_TRUE(engine.detectLandmarks(picture));
  LandmarkList p;
  engine.getLandmarks(p);
  ASSERT_EQ(p.size(), 134u);
  // Ratio of the horizontal distances from P51 to P0 and to P32: 100 and 80 pixels give 1.25, and
  // a point halfway gives 1. It is only printed, as context for a wrong direction.
  const double r = std::fabs((p[51].x - p[0].x) / (p[32].x - p[51].x));
  std::cout << "astronaut: r = " << r << std::endl;
  EXPECT_EQ(engine.getFaceDirection(), 1) << "r = " << r;
  ASSERT_TRUE(engine.computeSegMask());
  cv::Mat mask;
  engine.getSegMask(mask);
  EXPECT_EQ(mask.size(), picture.size());
  EXPECT_EQ(mask.type(), CV_8UC1);
}

}  // namespace
