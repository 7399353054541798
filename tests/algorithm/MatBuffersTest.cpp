#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "MatBuffers.h"

namespace {

cv::Mat pattern(int rows, int cols, int type, int seed) {
  cv::Mat m(rows, cols, type);
  cv::randu(m, cv::Scalar::all(seed), cv::Scalar::all(seed + 100));
  return m;
}

bool identical(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

// A deep copy whatever the destination: its own pixels are written over only where nothing else
// sees them and they fit; a matrix sharing them, a view into a larger one, another size or type,
// or the source itself get a fresh copy, and nothing but the destination changes.
TEST(CopyIntoOwnPixels, WritesOverOnlyPixelsNothingElseShares) {
  const cv::Mat from = pattern(6, 7, CV_8UC3, 10);
  struct Case {
    const char* name;
    cv::Mat to;
    bool reuses;
  };
  cv::Mat shared = pattern(6, 7, CV_8UC3, 50);
  const cv::Mat sharedCopy = shared.clone();
  const cv::Mat sharer = shared;  // a second header on the same pixels
  cv::Mat large = pattern(8, 9, CV_8UC3, 70);
  const cv::Mat largeCopy = large.clone();
  Case cases[] = {
      {"own pixels of the size and type", pattern(6, 7, CV_8UC3, 30), true},
      {"pixels another header shares", shared, false},
      {"a view into a larger matrix", large(cv::Rect(1, 1, 7, 6)), false},
      {"another size", pattern(7, 6, CV_8UC3, 30), false},
      {"another type", pattern(6, 7, CV_8UC1, 30), false},
      {"empty", cv::Mat(), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uchar* before = c.to.data;
    copyIntoOwnPixels(from, c.to);
    EXPECT_TRUE(identical(c.to, from));
    EXPECT_NE(c.to.data, from.data);
    EXPECT_EQ(c.to.data == before, c.reuses);
  }
  EXPECT_TRUE(identical(sharer, sharedCopy));
  EXPECT_TRUE(identical(large, largeCopy));

  // The source as its own destination: still its pixels.
  cv::Mat self = from.clone();
  const cv::Mat selfCopy = self.clone();
  copyIntoOwnPixels(self, self);
  EXPECT_TRUE(identical(self, selfCopy));
}
