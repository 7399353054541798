/*
 * Checks the colour overlay, the two mask blends and the gamma table against results worked out by
 * hand, mostly on small flat pictures so that one expected value describes the whole output. The
 * byte cases pin exact truncation; the float case shows the same blend without it. Inputs that the
 * functions do not support must come back as an equal but separate copy, and captured log output
 * tells the silent refusals from the reported ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageProcess.h"
#include "LogCapture.h"

namespace {

cv::Mat solid(uchar v, int type = CV_8UC3) { return cv::Mat(4, 5, type, cv::Scalar::all(v)); }

// Size and type are compared first because cv::norm throws on mismatched matrices. A largest
// absolute difference of 0 means that each channel of each pixel agrees.
bool identical(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(OverlayColor, WorkedBytes) {
  struct Case {
    uchar byte, colour, expected;
  };
  // Bytes up to 128 take (colour * byte) >> 7, larger ones the mirrored form. Byte 128 pins the
  // boundary: with colour 37 the mirrored form would give 255 - ((218 * 127) >> 7) = 39 instead of
  // 37.
  const Case cases[] = {
      {128, 37, 37},   {128, 250, 250}, {129, 0, 4},                     // 255 - ((255 * 126) >> 7)
      {0, 200, 0},     {255, 0, 255},   {255, 90, 255}, {64, 200, 100},  // (200 * 64) >> 7
      {200, 100, 189},                                                   // 255 - ((155 * 55) >> 7)
  };
  for (const Case& c : cases) {
    cv::Mat pic = solid(c.byte);
    // Channels 1 and 2 differ here, so channel 0 must be computed without regard to its
    // neighbours.
    pic.at<cv::Vec3b>(1, 1) = {c.byte, 10, 250};
    const cv::Mat out = overlayColor(pic, cv::Vec3b(c.colour, c.colour, c.colour));
    EXPECT_EQ(out.at<cv::Vec3b>(3, 4), cv::Vec3b::all(c.expected))
        << int(c.byte) << " under " << int(c.colour);
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1)[0], c.expected);
    EXPECT_EQ(pic.at<cv::Vec3b>(3, 4), cv::Vec3b::all(c.byte));  // input untouched
  }
  // Channel k takes colour byte k.
  const cv::Mat out = overlayColor(solid(128), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

TEST(OverlayColor, RefusesPicturesThatAreNotThreeChannelBytes) {
  for (int type : {CV_8UC1, CV_8UC4, CV_32FC3}) {
    // A fresh capture per type, so an error logged for an earlier type cannot satisfy this one.
    pelmar::test::LogCapture log;
    const cv::Mat pic = solid(100, type);
    const cv::Mat out = overlayColor(pic, cv::Vec3b(0, 0, 0));
    EXPECT_TRUE(identical(out, pic));
    EXPECT_NE(out.data, pic.data);
    EXPECT_TRUE(log.contains(google::GLOG_ERROR, "overlayColor:"));
  }
}

TEST(MaskBlend, WeightsTruncateAndMaskEndsSelectThePictures) {
  // With w = mask / 255, plain is base * (1 - w) + overlay * w. The weighted form first mixes
  // overlay * overlayWeight + base * baseWeight and uses that mix in place of the overlay, so its
  // weights have no effect where the mask is 0.
  struct Case {
    uchar base, overlay, mask, plain;
    float baseWeight, overlayWeight;
    uchar weighted;
  };
  const Case cases[] = {
      {255, 0, 128, 126, 0.5f, 0.5f, 191},    // 255 * 0.49803918 = 126.99999 -> 126, not rounded
      {10, 200, 0, 10, 0.3f, 0.7f, 10},       // mask 0 keeps the base
      {10, 200, 255, 200, 0.5f, 0.5f, 105},   // full weight: overlay (plain), 0.5 + 0.5 mix
      {100, 201, 255, 201, 0.5f, 0.5f, 150},  // 150.5 truncated
      {0, 255, 1, 1, 0.f, 1.f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " / " + std::to_string(c.overlay) + " @ " +
                 std::to_string(c.mask));
    const cv::Mat base = solid(c.base), overlay = solid(c.overlay);
    const cv::Mat mask(base.size(), CV_8UC1, cv::Scalar(c.mask));
    EXPECT_TRUE(identical(maskBlend(base, overlay, mask), solid(c.plain)));
    EXPECT_TRUE(identical(maskBlendWeighted(base, overlay, mask, c.baseWeight, c.overlayWeight),
                          solid(c.weighted)));
    EXPECT_TRUE(identical(base, solid(c.base)));
  }
}

TEST(MaskBlend, FloatPicturesBlendWithoutTruncation) {
  const cv::Mat base(2, 3, CV_32FC3, cv::Scalar::all(0.25f));
  const cv::Mat overlay(2, 3, CV_32FC3, cv::Scalar::all(1.75f));
  cv::Mat mask(2, 3, CV_8UC1, cv::Scalar(51));  // w = 0.2
  mask.at<uchar>(0, 0) = 0;
  const cv::Mat out = maskBlend(base, overlay, mask);
  // 0.2 + 0.35 = 0.55 here; the weighted mix below is 1.15, which gives 0.23 + 0.2 = 0.43.
  EXPECT_FLOAT_EQ(out.at<cv::Vec3f>(1, 2)[1], 0.8f * 0.25f + 0.2f * 1.75f);
  EXPECT_EQ(out.at<cv::Vec3f>(0, 0)[0], 0.25f);
  const cv::Mat weighted = maskBlendWeighted(base, overlay, mask, 0.4f, 0.6f);
  EXPECT_FLOAT_EQ(weighted.at<cv::Vec3f>(1, 2)[2],
                  (1.75f * 0.6f + 0.25f * 0.4f) * 0.2f + 0.8f * 0.25f);
}

TEST(MaskBlend, UnsupportedOrMismatchedInputsReturnTheBaseCopy) {
  const cv::Mat mask(4, 5, CV_8UC1, cv::Scalar(255));
  struct Case {
    std::string name;
    cv::Mat base, overlay, mask;
    bool logs;  // a size mismatch would have read out of bounds: say so
  };
  // Unsupported picture types are refused silently, while a wrong mask type or a size mismatch is
  // logged.
  const Case cases[] = {
      {"one-channel base", solid(9, CV_8UC1), solid(200, CV_8UC1), mask, false},
      {"byte base, float overlay", solid(9), solid(200, CV_32FC3), mask, false},
      {"four channels", solid(9, CV_8UC4), solid(200, CV_8UC4), mask, false},
      {"smaller mask", solid(9), solid(200), cv::Mat(2, 2, CV_8UC1, cv::Scalar(255)), true},
      {"larger mask", solid(9), solid(200), cv::Mat(8, 9, CV_8UC1, cv::Scalar(255)), true},
      {"smaller overlay", solid(9), cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(200)), mask, true},
      {"three-channel mask", solid(9), solid(200), solid(255), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pelmar::test::LogCapture log;
    const cv::Mat plain = maskBlend(c.base, c.overlay, c.mask);
    const cv::Mat weighted = maskBlendWeighted(c.base, c.overlay, c.mask, 0.5f, 0.5f);
    EXPECT_TRUE(identical(plain, c.base));
    EXPECT_TRUE(identical(weighted, c.base));
    EXPECT_NE(plain.data, c.base.data);
    // The colon keeps the two prefixes apart, since "maskBlend:" does not occur in
    // "maskBlendWeighted:". Comparing with c.logs also requires silence in the unlogged cases.
    EXPECT_EQ(log.contains(google::GLOG_ERROR, "maskBlend:"), c.logs);
    EXPECT_EQ(log.contains(google::GLOG_ERROR, "maskBlendWeighted:"), c.logs);
  }
}

TEST(GammaLut, TellingEntries) {
  struct Case {
    float gamma;
    std::vector<std::pair<int, int>> entries;
  };
  // The entries fit 255 * (i / 255)^gamma, truncated: for gamma 0.85, entry 128 is about 141.9 and
  // becomes 141.
  const Case cases[] = {
      {0.85f, {{0, 0}, {1, 2}, {64, 78}, {128, 141}, {255, 255}}},
      {0.95f, {{0, 0}, {64, 68}, {128, 132}, {255, 255}}},
      {2.5f, {{0, 0}, {64, 8}, {128, 45}, {255, 255}}},
  };
  for (const Case& c : cases) {
    const cv::Mat lut = gammaLut(c.gamma);
    // cv::Size is width first: one row of 256 columns. ASSERT stops the test before at() could
    // index a table of another shape.
    ASSERT_EQ(lut.size(), cv::Size(256, 1));
    ASSERT_EQ(lut.type(), CV_8UC3);
    for (const auto& [in, out] : c.entries)
      EXPECT_EQ(lut.at<cv::Vec3b>(0, in), cv::Vec3b::all(out)) << c.gamma << ": " << in;
  }
  // Gamma 1 must reproduce each index exactly, so truncation may not turn a value just below j
  // into j - 1.
  const cv::Mat identity = gammaLut(1.f);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(identity.at<cv::Vec3b>(0, j), cv::Vec3b::all(j));
}
