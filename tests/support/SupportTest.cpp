#include <gtest/gtest.h>

#include <filesystem>

#include "LogCapture.h"
#include "SharedData.h"

using pelmar::test::LogCapture;

TEST(LogCapture, RecordsSeverityTextAndSourceFile) {
  LogCapture capture;
  LOG(ERROR) << "landmarks out of bounds";
  LOG(INFO) << "fallback centre";
  EXPECT_TRUE(capture.hasExact(google::GLOG_ERROR, "landmarks out of bounds"));
  EXPECT_FALSE(capture.hasExact(google::GLOG_INFO, "landmarks out of bounds"));
  EXPECT_TRUE(capture.contains(google::GLOG_INFO, "fallback"));
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0].file, "SupportTest.cpp");
}

TEST(LogCapture, StopsRecordingWhenDestroyed) {
  auto* capture = new LogCapture;
  delete capture;
  LogCapture later;
  LOG(WARNING) << "after";
  EXPECT_EQ(later.messages(google::GLOG_WARNING).size(), 1u);
}

TEST(SharedData, MissingFileGivesReason) {
  std::string why;
  EXPECT_FALSE(pelmar::test::sharedPath("no/such/file.bin", &why).has_value());
  EXPECT_FALSE(why.empty());
}

TEST(SharedData, FindsTheFacePhoto) {
  const std::string rel = "testdata/faces/astronaut.png";
  const std::string path = PELMAR_REQUIRE_SHARED(rel);
  PELMAR_SKIP_IF_MISSING(path, rel);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}
