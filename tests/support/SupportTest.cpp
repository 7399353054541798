/*
 * Checks the test helpers themselves: log capture from registration to removal, the reason given
 * for missing shared data, and heap peaks across threads. Tests that depend on data or on a
 * sanitizer skip themselves where these are absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "HeapPeak.h"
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
  // The count is exact, so any further message logged during the test would fail it.
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0].file, "SupportTest.cpp");
}

TEST(LogCapture, StopsRecordingWhenDestroyed) {
  auto* capture = new LogCapture;
  // Logging after this point would call into freed memory if the destructor left the sink
  // registered.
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
  // GTEST_SKIP returns from the enclosing function, so the macro has to stand in the test body.
  PELMAR_SKIP_IF_MISSING(path, rel);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// Under a sanitizer the hooks count every thread's blocks, and a released block is no longer
// held (the resident peak of other builds only sees touched pages, and never goes down).
TEST(HeapPeak, CountsBlocksOfEveryThreadUntilReleased) {
  if (std::string(pelmar::test::HeapPeak::method()) != "allocator hooks")
    GTEST_SKIP() << "measured by the resident peak here";
  {
    const pelmar::test::HeapPeak heap;
    std::thread([] {
      // The volatile pointer keeps the compiler from removing the unused malloc and free pair.
      void* volatile block = std::malloc(16 << 20);
      std::free(block);
    }).join();
    EXPECT_GE(heap.peakBytes(), 16 << 20);
  }
  const pelmar::test::HeapPeak heap;
  void* volatile block = std::malloc(1 << 20);
  std::free(block);
  EXPECT_GE(heap.peakBytes(), 1 << 20);
  // The new measurement must not inherit the 16 MiB peak from the block above.
  EXPECT_LT(heap.peakBytes(), 8 << 20);
}
