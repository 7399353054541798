// Face analysis of a real photo with the shared detector and the dlib-backed landmark folder.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <iostream>
#include <string>

#include "FaceBeautyProcess.h"
#include "ModelFixture.h"
#include "SharedData.h"

namespace {

TEST(Analysis, TheAstronautFacesTheCamera) {
  const std::string photoRel = "testdata/faces/astronaut.png";
  const std::string photo = PELMAR_REQUIRE_SHARED(photoRel);
  PELMAR_SKIP_IF_MISSING(photo, photoRel);
  pelmar::test::TempDir dir;
  std::string why;
  if (!pelmar::test::makeSharedModelsFolder(dir.path(), &why)) {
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
