/*
 * Tests the skin smoothing filter against a slow evaluation of its formula and demands equality to
 * the byte. The reference sums each window afresh with mirrored borders, while the tested
 * functions work on raw pixel buffers; seeded noise over a ramp supplies most of the pictures.
 * Further tests cover the border index table, the split into row bands and the wrapper that picks
 * the window radius from the picture's size. Arguments out of range must leave the destination as
 * it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ImageProcess.h"

namespace {

// Straight evaluation of the filter: every window summed anew with mirrored indices, 64-bit
// sums and integer division. Slow, and written apart from the sliding implementation.
int mirror(int i, int n) {
  const int period = 2 * n;
  i %= period;
  // In C++ % keeps the sign of i. For n = 5, index -1 becomes 9 and maps to 0, and index 5 maps to
  // 4, so the edge pixel appears twice; indices several widths away fold back the same way.
  if (i < 0) i += period;
  return i < n ? i : period - 1 - i;
}

int noiseEntry(int v, int strength) {
  // The result is truncated to int, so another precision than the tested code's could shift an
  // entry by one. For v = 100 and strength 2 it is (0.82 + 202 + 1) / 2 = 101.9, entry 101.
  const float f = 1.f / static_cast<float>(255 * strength);
  const float n = (std::exp(-static_cast<float>(v) * f) +
                   static_cast<float>(strength) * static_cast<float>(v + 1) + 1.f) *
                  0.5f;
  return std::max(1, static_cast<int>(n));
}

cv::Mat referenceFilter(const cv::Mat& src, int r, int strength) {
  const int ch = src.channels();
  const long long A = static_cast<long long>(2 * r + 1) * (2 * r + 1);
  cv::Mat out(src.size(), src.type());
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      for (int c = 0; c < ch; ++c) {
        long long s = 0, q = 0;
        for (int dy = -r; dy <= r; ++dy) {
          for (int dx = -r; dx <= r; ++dx) {
            const long long v =
                src.ptr<uchar>(mirror(y + dy, src.rows))[mirror(x + dx, src.cols) * ch + c];
            s += v;
            q += v * v;
          }
        }
        const long long p = src.ptr<uchar>(y)[x * ch + c];
        // The mean is truncated before v is formed from it, so v is not the exact variance;
        // rounding here would break the byte equality.
        const long long m = s / A;
        const long long d = m - p;
        // J is above 0 only where the pixel is darker than its mean. A brighter pixel starts from
        // m alone: for 200 amid 100 at r = 1, m = 111, d = -89, v = 1000 and the noise entry is
        // 201, so o = 111 + 74 = 185.
        const long long J = std::min(255LL, std::max(0LL, d));
        const long long v = (q - s * m) / A;
        const long long o =
            ((p * J + (256 - J) * m) >> 8) - (d * v) / (noiseEntry(p, strength) + v);
        out.ptr<uchar>(y)[x * ch + c] = static_cast<uchar>(std::min(255LL, std::max(0LL, o)));
      }
    }
  }
  return out;
}

cv::Mat filtered(const cv::Mat& src, int r, int strength, uchar sentinel = 0) {
  cv::Mat dst(src.size(), src.type(), cv::Scalar::all(sentinel));
  // No row stride is passed, so both pictures must be stored without gaps between rows, as freshly
  // allocated matrices are.
  meanVarianceFilter(src.data, dst.data, src.cols, src.rows, src.channels(), r, strength);
  return dst;
}

// Noise over a smooth ramp: flat and busy windows, pixels darker and brighter than their mean.
cv::Mat skinLike(int cols, int rows, int channels, unsigned seed, int noise) {
  cv::Mat m(rows, cols, CV_8UC(channels));
  cv::RNG rng(seed);
  for (int y = 0; y < rows; ++y) {
    uchar* p = m.ptr<uchar>(y);
    for (int i = 0; i < cols * channels; ++i) {
      // i / channels is the column, so the channels of a pixel share one base value, between 60
      // and 209, and differ by noise alone.
      const int base = 60 + (150 * (i / channels + y)) / (cols + rows);
      p[i] = cv::saturate_cast<uchar>(base + rng.uniform(-noise, noise + 1));
    }
  }
  return m;
}

bool identical(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0; }

}  // namespace

TEST(BorderIndexTable, MirrorsWithTheEdgeRepeatedAndScales) {
  struct Case {
    int length, before, after, scale;
    std::vector<int> expected;
  };
  // Each table has length + before + after entries. In the first case positions -3 to 7 mirror to
  // 2 1 0 0 1 2 3 4 4 3 2, then the scale doubles them.
  const Case cases[] = {
      {5, 3, 3, 2, {4, 2, 0, 0, 2, 4, 6, 8, 8, 6, 4}},
      {1, 2, 1, 3, {0, 0, 0, 0}},
      {2, 5, 3, 1, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0}},  // window wider than the row
      {4, 0, 0, 10, {0, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    std::vector<int> table(c.expected.size(), -7);
    borderIndexTable(table.data(), c.length, c.before, c.after, c.scale);
    EXPECT_EQ(table, c.expected) << "length " << c.length;
  }
  std::vector<int> untouched(8, -7);
  borderIndexTable(untouched.data(), -1, 1, 1, 1);
  borderIndexTable(untouched.data(), 3, -1, 1, 1);
  borderIndexTable(untouched.data(), 3, 1, -1, 1);
  borderIndexTable(untouched.data(), 0, 1, 1, 1);
  borderIndexTable(nullptr, 3, 1, 1, 1);
  EXPECT_EQ(untouched, std::vector<int>(8, -7));
}

TEST(MeanVarianceFilter, EqualsPlainPerWindowEvaluationBordersIncluded) {
  struct Case {
    std::string name;
    int cols, rows, channels, radius, strength, noise;
  };
  // Radius 91 is the first whose sum of squares can pass a signed 32-bit integer: 183 * 183 * 255
  // * 255 = 2177622225 against 2147483647, while radius 90 reaches 2130284025.
  const Case cases[] = {
      {"small colour, busy", 37, 23, 3, 3, 2, 60},
      {"tall: several row bands", 41, 311, 3, 4, 2, 12},
      {"gray", 50, 51, 1, 2, 10, 25},
      {"window wider than the picture", 7, 5, 3, 9, 2, 40},
      {"strong brush", 64, 130, 3, 1, 10, 8},
      {"one row", 90, 1, 3, 2, 3, 30},
      // Divisors beyond 24 bits, then window sums beyond 32 bits, take the wider paths.
      {"huge strength", 30, 40, 3, 2, 200000, 40},
      {"window beyond 32-bit sums", 9, 7, 3, 91, 2, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed : {1u, 2u}) {
      const cv::Mat src = skinLike(c.cols, c.rows, c.channels, seed, c.noise);
      const cv::Mat before = src.clone();
      const cv::Mat out = filtered(src, c.radius, c.strength);
      EXPECT_TRUE(identical(out, referenceFilter(src, c.radius, c.strength)));
      EXPECT_TRUE(identical(src, before));
      EXPECT_FALSE(identical(out, src));
    }
  }
  // Full-range noise reaches the clamps at both ends.
  cv::Mat noise(97, 83, CV_8UC3);
  cv::randu(noise, 0, 256);
  const cv::Mat out = filtered(noise, 3, 2);
  EXPECT_TRUE(identical(out, referenceFilter(noise, 3, 2)));
}

TEST(MeanVarianceFilter, RowBandsDoNotChangeTheResult) {
  const cv::Mat src = skinLike(45, 203, 3, 9, 30);
  const cv::Mat expected = referenceFilter(src, 3, 2);
  // Neither 2, 5 nor 64 divides the 203 rows evenly, and 1000 asks for more bands than there are
  // rows.
  for (int bands : {1, 2, 5, 64, 1000}) {
    cv::Mat dst(src.size(), src.type(), cv::Scalar::all(0));
    meanVarianceFilterBands(src.data, dst.data, src.cols, src.rows, 3, 3, 2, bands);
    EXPECT_TRUE(identical(dst, expected)) << bands << " bands";
  }
}

TEST(SkinBuffing, WindowRadiusFollowsTheShorterSide) {
  struct Case {
    int cols, rows, radius;
  };
  // Shorter sides of 99 and 100 pin the step from radius 1 to 2. The shorter side is the width in
  // the first case and the height in the others.
  const Case cases[] = {{99, 120, 1}, {120, 100, 2}, {250, 230, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    const cv::Mat src = skinLike(c.cols, c.rows, 3, 5, 20);
    cv::Mat dst(src.size(), src.type(), cv::Scalar::all(0));
    skinBuffing(src.data, dst.data, c.cols, c.rows, 3, 2);
    EXPECT_TRUE(identical(dst, filtered(src, c.radius, 2)));
  }
}

TEST(SkinBuffing, WorkedPixelsOfAFlatPicture) {
  struct Case {
    int centre, surround, expected;
  };
  // strength 2, r = 1: small steps are smoothed away, a strong edge survives, a strong dark
  // spot is deepened (m = 188, d = 88, v = 1155, N[100] = 101: o = 157 - 80).
  const Case cases[] = {
      {170, 160, 162}, {150, 160, 153}, {200, 100, 185}, {100, 200, 77}, {160, 160, 160}};
  for (const Case& c : cases) {
    cv::Mat src(9, 9, CV_8UC3, cv::Scalar::all(c.surround));
    src.at<cv::Vec3b>(4, 4) = cv::Vec3b::all(c.centre);
    const cv::Mat out = filtered(src, 1, 2);
    EXPECT_EQ(out.at<cv::Vec3b>(4, 4), cv::Vec3b::all(c.expected))
        << c.centre << " in " << c.surround;
  }
  // Three different channel values, so mixing up channels would show. With d = 0 and v = 0 the
  // formula returns the mean, which is the pixel itself.
  const cv::Mat flat(150, 130, CV_8UC3, cv::Scalar(90, 140, 230));
  cv::Mat dst(flat.size(), flat.type(), cv::Scalar::all(0));
  skinBuffing(flat.data, dst.data, flat.cols, flat.rows, 3, 2);
  EXPECT_TRUE(identical(dst, flat));
}

TEST(SkinBuffing, OutOfRangeArgumentsLeaveTheDestinationAlone) {
  const cv::Mat gray = skinLike(40, 30, 1, 3, 30);
  const cv::Mat colour = skinLike(40, 30, 3, 3, 30);
  const cv::Mat rgba = skinLike(40, 30, 4, 3, 30);
  struct Case {
    std::string name;
    std::function<void(uchar*)> run;
  };
  // Each case spoils one argument. One channel is refused by skinBuffing although
  // meanVarianceFilter accepts it, as the gray case above shows.
  const Case cases[] = {
      {"skinBuffing one channel", [&](uchar* d) { skinBuffing(gray.data, d, 40, 30, 1, 2); }},
      {"skinBuffing null source", [&](uchar* d) { skinBuffing(nullptr, d, 40, 30, 3, 2); }},
      {"skinBuffing zero width", [&](uchar* d) { skinBuffing(colour.data, d, 0, 30, 3, 2); }},
      {"filter four channels",
       [&](uchar* d) { meanVarianceFilter(rgba.data, d, 40, 30, 4, 1, 2); }},
      {"filter radius 0", [&](uchar* d) { meanVarianceFilter(colour.data, d, 40, 30, 3, 0, 2); }},
      {"filter strength 0", [&](uchar* d) { meanVarianceFilter(colour.data, d, 40, 30, 3, 1, 0); }},
      {"filter negative height",
       [&](uchar* d) { meanVarianceFilter(colour.data, d, 40, -30, 3, 1, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Room for four channels, enough for the largest channel count named above; the fill value
    // makes a stray write visible.
    std::vector<uchar> dst(40 * 30 * 4, 77);
    c.run(dst.data());
    EXPECT_EQ(dst, std::vector<uchar>(dst.size(), 77));
  }
}
