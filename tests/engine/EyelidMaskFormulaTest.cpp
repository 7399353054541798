// The double-eyelid mask's vertical shift for styles 0 and 2, and the cloud result's soft-edged
// paste, against their formulas computed here over the whole picture: the shift of the creases
// inside the box between the brow tails and the nose by trunc((2 - height) 0.02 |P68.y - P40.y|)
// rows, and the paste through the box eroded and blurred by an eighth of its height, with a
// textured patch on a textured picture so that every pixel of the fade is seen.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "ImageProcess.h"
#include "SyntheticEyes.h"
#include "SyntheticFace.h"

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's Hough transform hands buffers between its TBB threads, a hand-over ThreadSanitizer
// cannot see in the uninstrumented library: OpenCV runs serially here, our own threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

double maxDiff(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  cv::Mat d;
  cv::absdiff(a, b, d);
  double hi;
  cv::minMaxLoc(d.reshape(1), nullptr, &hi);
  return hi;
}

struct Face {
  LandmarkList points;
  cv::Mat picture, labels;
  FaceBeautyProcess engine;
  explicit Face(double scale) {
    points = pelmar::test::syntheticFrontalFace(scale);
    const cv::Size size = pelmar::test::syntheticFaceSize(scale);
    picture = pelmar::test::texturedPicture(size);
    labels = pelmar::test::eyeLabels(points, size, 8);
    engine.setImage(picture);
    engine.setLandmarks(points);
    engine.setSegMask(labels);
  }
};

// Scale 3.125: |P68.y - P40.y| = 50, so dy = trunc((2 - height) * 1): heights 0 ... 10 move the
// creases by 2 ... -8 rows; height 2 keeps them; 2.5 and 1.5 truncate toward zero.
TEST(EyelidMaskShift, CreasesInsideTheBoxMoveByTheirFormula) {
  Face f(3.125);
  const LandmarkList& P = f.points;
  const cv::Point a(cvRound(P[46].x), cvRound(P[53].y)), b(cvRound(P[33].x), cvRound(P[33].y));
  const cv::Rect box(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x),
                     std::abs(a.y - b.y));
  for (int style : {0, 2}) {
    cv::Mat drawn = cv::Mat::zeros(f.picture.size(), CV_8UC1);
    ASSERT_TRUE(drawDoubleEyelidMask(drawn, f.labels.clone(), P, style));
    ASSERT_GT(cv::countNonZero(drawn), 200);
    for (float height : {0.f, 1.5f, 2.f, 2.5f, 7.f, 10.f}) {
      SCOPED_TRACE("style " + std::to_string(style) + ", height " + std::to_string(height));
      const float unit = 0.02f * float(std::fabs(P[68].y - P[40].y));
      const int dy = int((2 - height) * unit);
      cv::Mat want = cv::Mat::zeros(drawn.size(), CV_8UC1);
      drawn(box).copyTo(want(box + cv::Point(0, dy)));
      want = want > 1;
      cv::Mat got;
      ASSERT_TRUE(f.engine.makeDoubleEyelidMask(got, style, height));
      EXPECT_EQ(maxDiff(got, want), 0.0) << "dy " << dy;
    }
  }
}

// Output = maskBlend(base, base with the patch, the box eroded by a k x k ellipse and blurred
// k x k), k = h / 8: 10 for a box 80 high, 9 for 72 (whole-number division).
TEST(EyelidResultPaste, PatchBlendsThroughTheErodedBlurredBox) {
  Face f(2.0);
  for (int h : {80, 72, 79}) {
    SCOPED_TRACE("box height " + std::to_string(h));
    const cv::Rect box(300, 340, 190, h);
    const cv::Mat patch = pelmar::test::texturedPicture(box.size(), 99);
    cv::Mat out;
    ASSERT_TRUE(
        f.engine.pasteEyelidResult(out, patch, {box.x, box.y, box.width, box.height}, true));
    const int k = h / 8;
    cv::Mat edge = cv::Mat::zeros(f.picture.size(), CV_8UC1);
    edge(box).setTo(255);
    cv::erode(edge, edge, cv::getStructuringElement(cv::MORPH_ELLIPSE, {k, k}));
    cv::blur(edge, edge, {k, k});
    cv::Mat pasted = f.picture.clone();
    patch.copyTo(pasted(box));
    // base (1 - w) + pasted w, truncated, w = m / 255.
    cv::Mat want = f.picture.clone();
    for (int y = 0; y < want.rows; ++y)
      for (int x = 0; x < want.cols; ++x) {
        const float w = edge.at<uchar>(y, x) / 255.f;
        if (w == 0) continue;
        for (int c = 0; c < 3; ++c)
          want.at<cv::Vec3b>(y, x)[c] =
              uchar(f.picture.at<cv::Vec3b>(y, x)[c] * (1 - w) + pasted.at<cv::Vec3b>(y, x)[c] * w);
      }
    EXPECT_EQ(maxDiff(out, want), 0.0);
  }
}

}  // namespace
