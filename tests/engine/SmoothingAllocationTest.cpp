// The skin filter gives up without writing when its working memory cannot be allocated: the
// smoothed copy must then be the base unchanged, never uninitialised memory that every layer
// built from it would carry. The failure is injected by this program's own operator new, armed
// only around the call under test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FaceBeautyRetouch.h"
#include "SyntheticFace.h"

namespace {
// Allocations of at least this many bytes fail while armed (0: none fail).
std::atomic<std::size_t> failFrom{0};
std::atomic<int> failed{0};
}  // namespace

void* operator new(std::size_t size) {
  const std::size_t limit = failFrom.load();
  if (limit != 0 && size >= limit) {
    ++failed;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct ArmedAllocations {
  explicit ArmedAllocations(std::size_t from) {
    failed = 0;
    failFrom = from;
  }
  ~ArmedAllocations() { failFrom = 0; }
};

TEST(SkinSmoothing, WithoutWorkingMemoryTheCopyIsTheBase) {
  const cv::Mat base = pelmar::test::texturedPicture({400, 460});
  cv::Mat out;
  {
    // The filter's index tables (one int per column and row plus the border) and its bands are
    // all larger than 1 KB; the picture itself is allocated by OpenCV, not by operator new.
    ArmedAllocations arm(1024);
    out = fbretouch::smoothed(base, 2);
  }
  ASSERT_GT(failed.load(), 0) << "no allocation of the filter failed";
  ASSERT_EQ(out.size(), base.size());
  ASSERT_EQ(out.type(), base.type());
  EXPECT_EQ(cv::norm(out, base, cv::NORM_INF), 0);
  // With memory the filter does smooth.
  EXPECT_GT(cv::norm(fbretouch::smoothed(base, 2), base, cv::NORM_INF), 0);
}

}  // namespace
