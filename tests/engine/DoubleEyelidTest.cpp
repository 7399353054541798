// Double-eyelid engine operations: the eye opening, the crease mask, the local paste and the
// paste of the cloud job's result.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <set>
#include <vector>

#include "FaceBeautyProcess.h"
#include "ImageProcess.h"
#include "LogCapture.h"
#include "SyntheticEyes.h"
#include "SyntheticFace.h"
#include "WorkerLog.h"

using pelmar::test::eyeLabels;
using pelmar::test::LogCapture;
using pelmar::test::WorkerCall;
using pelmar::test::WorkerLog;

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's Hough transform hands buffers between its TBB threads, a hand-over ThreadSanitizer
// cannot see in the uninstrumented library: OpenCV runs serially here, our own threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         cv::countNonZero(cv::Mat(a != b).reshape(1)) == 0;
}

struct Face {
  LandmarkList points;
  cv::Mat picture;
  cv::Mat labels;
  FaceBeautyProcess engine;
  Face(double scale, int pupilRadius) {
    points = pelmar::test::syntheticFrontalFace(scale);
    const cv::Size size = pelmar::test::syntheticFaceSize(scale);
    picture = pelmar::test::texturedPicture(size);
    labels = eyeLabels(points, size, pupilRadius);
    engine.setImage(picture);
    engine.setLandmarks(points);
    engine.setSegMask(labels);
  }
};

TEST(EyeOpening, StrengthFollowsTheIrisWithinItsBounds) {
  // Scale 1: eye opening h = 18, eye widths 40 and 40 (fallback radius 9).
  struct Case {
    int pupil;
    size_t points;
    float strength;
  };
  const std::vector<Case> cases = {
      {19, 134, 57.f},  // 2r >= 2h: the largest strength
      {6, 134, 11.4f},  // 2r <= 0.8 h: the smallest
      {0, 134, 19.f},   // no iris found: r = trunc(80 / 8.4) = 9, 2r = h
      {6, 136, 19.f}};  // no search possible (136 points): the same fallback
  for (const Case& c : cases) {
    Face f(1.0, c.pupil);
    LandmarkList pts = f.points;
    pts.resize(c.points, cv::Point2d(10, 10));
    f.engine.setLandmarks(pts);
    WorkerLog log;
    cv::Mat out, seg;
    LandmarkList outPts;
    ASSERT_TRUE(f.engine.openEyesForDoubleEyelid(out, seg, outPts));
    const std::vector<WorkerCall> calls = log.calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const WorkerCall& w : calls) {
      EXPECT_EQ(w.kind, WorkerCall::ColLayer);
      EXPECT_NEAR(w.strength, -c.strength, 1e-4) << "pupil " << c.pupil << ", " << c.points;
    }
    EXPECT_EQ(outPts.size(), c.points);
  }
}

TEST(EyeOpening, LiftsTheLidsAndKeepsTheEyeballPixels) {
  Face f(2.0, 8);
  cv::Mat out, seg;
  LandmarkList pts;
  ASSERT_TRUE(f.engine.openEyesForDoubleEyelid(out, seg, pts));
  ASSERT_EQ(out.size(), f.picture.size());
  ASSERT_EQ(seg.size(), f.labels.size());
  ASSERT_EQ(pts.size(), 134u);
  // The upper lid middles rise; the returned labels are the base ids moved, never mixed.
  EXPECT_LT(pts[68].y, f.points[68].y);
  EXPECT_LT(pts[77].y, f.points[77].y);
  std::set<int> ids;
  for (int y = 0; y < seg.rows; ++y)
    for (int x = 0; x < seg.cols; ++x) ids.insert(seg.at<uchar>(y, x));
  EXPECT_EQ(ids, (std::set<int>{0, 8, 12}));
  EXPECT_FALSE(same(seg, f.labels)) << "the lid region moved";
  int kept = 0;
  for (int y = 0; y < seg.rows; ++y) {
    for (int x = 0; x < seg.cols; ++x) {
      if (seg.at<uchar>(y, x) == 8 && f.labels.at<uchar>(y, x) == 8) {
        ASSERT_EQ(out.at<cv::Vec3b>(y, x), f.picture.at<cv::Vec3b>(y, x)) << x << "," << y;
        ++kept;
      }
    }
  }
  EXPECT_GT(kept, 100);
  // Far from the eyes the picture is the base.
  const cv::Rect mouth(cvRound(f.points[84].x), cvRound(f.points[85].y), 60, 40);
  EXPECT_TRUE(same(out(mouth), f.picture(mouth)));
  // The base is never changed.
  cv::Mat again;
  f.engine.getSegMask(again);
  EXPECT_TRUE(same(again, f.labels));
}

TEST(EyeOpening, InpaintingTheSurroundingsEqualsInpaintingThePicture) {
  // The eye opening inpaints only the uncovered eyeball and a margin of 11 pixels around it.
  const cv::Mat picture = pelmar::test::texturedPicture({300, 200});
  cv::Mat mask = cv::Mat::zeros(picture.size(), CV_8UC1);
  cv::ellipse(mask, cv::Point(150, 100), cv::Size(30, 4), 0, 0, 360, cv::Scalar(255), cv::FILLED);
  mask.at<uchar>(90, 120) = 255;
  cv::Mat full;
  cv::inpaint(picture, mask, full, 3, cv::INPAINT_TELEA);
  const cv::Rect b = cv::boundingRect(mask);
  const cv::Rect roi(b.x - 11, b.y - 11, b.width + 22, b.height + 22);
  cv::Mat part;
  cv::inpaint(picture(roi), mask(roi), part, 3, cv::INPAINT_TELEA);
  EXPECT_TRUE(same(part, full(roi)));
}

TEST(EyeOpening, FailuresAreReported) {
  Face f(1.0, 6);
  {
    LogCapture capture;
    WorkerLog log;
    log.failLayerWarps();
    cv::Mat out, seg;
    LandmarkList pts;
    EXPECT_FALSE(f.engine.openEyesForDoubleEyelid(out, seg, pts));
    EXPECT_TRUE(capture.hasExact(google::GLOG_ERROR, "localScalingWarpCol err."));
    EXPECT_EQ(pts, f.points) << "the unmoved base landmarks";
  }
  f.engine.setSegMask(cv::Mat());
  cv::Mat out, seg;
  LandmarkList pts;
  EXPECT_FALSE(f.engine.openEyesForDoubleEyelid(out, seg, pts));
  FaceBeautyProcess empty;
  EXPECT_FALSE(empty.openEyesForDoubleEyelid(out, seg, pts));
}

TEST(EyeOpening, EyesNearTheBorder) {
  // Eyes within 20 pixels of the picture's top and left: the iris crops are clipped.
  LandmarkList p = pelmar::test::syntheticFrontalFace(1.0);
  const cv::Point2d shift(-(p[66].x - 5), -(p[40].y - 3));
  for (cv::Point2d& q : p) q += shift;
  const cv::Size size(400, 460);
  FaceBeautyProcess e;
  e.setImage(pelmar::test::texturedPicture(size));
  e.setLandmarks(p);
  e.setSegMask(eyeLabels(p, size, 6));
  cv::Mat out, seg;
  LandmarkList pts;
  EXPECT_TRUE(e.openEyesForDoubleEyelid(out, seg, pts));
  EXPECT_EQ(out.size(), size);
}

TEST(EyelidMask, OnlyZeroOrFullAndStylesMoveTheCreases) {
  // Scale 3.125: |P68.y - P40.y| = 50, so style 0 at height 10 lifts by dy = -8 rows.
  Face f(3.125, 25);
  ASSERT_NEAR(std::fabs(f.points[68].y - f.points[40].y), 50, 1e-9);
  cv::Mat flat, lifted, tilt0, tilt10;
  ASSERT_TRUE(f.engine.makeDoubleEyelidMask(flat, 0, 2));
  ASSERT_TRUE(f.engine.makeDoubleEyelidMask(lifted, 0, 10));
  ASSERT_TRUE(f.engine.makeDoubleEyelidMask(tilt0, 1, 0));
  ASSERT_TRUE(f.engine.makeDoubleEyelidMask(tilt10, 1, 10));
  for (const cv::Mat* m : {&flat, &lifted, &tilt0, &tilt10}) {
    ASSERT_EQ(m->size(), f.picture.size());
    ASSERT_EQ(m->type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(*m == 0) + cv::countNonZero(*m == 255), m->rows * m->cols);
    EXPECT_GT(cv::countNonZero(*m), 200);
  }
  const int rows = flat.rows;
  EXPECT_TRUE(same(lifted.rowRange(0, rows - 8), flat.rowRange(8, rows)));
  // Height 0 turns nothing: the crease type 1 mask as drawn.
  cv::Mat drawn = cv::Mat::zeros(f.picture.size(), CV_8UC1);
  ASSERT_TRUE(drawDoubleEyelidMask(drawn, f.labels, f.points, 1));
  EXPECT_TRUE(same(tilt0, cv::Mat(drawn > 1)));
  // Tilted by 10 degrees: the outer end of each crease rises.
  const auto outerTop = [](const cv::Mat& m, int x0, int x1) {
    const cv::Rect b = maskBoundingRect(m.colRange(x0, x1).clone());
    return b.y;
  };
  const int c = cvRound(f.points[54].x);
  const cv::Rect left = maskBoundingRect(flat.colRange(0, c).clone());
  EXPECT_LT(outerTop(tilt10, left.x, left.x + 10), outerTop(flat, left.x, left.x + 10));
  const cv::Rect right = maskBoundingRect(flat.colRange(c, flat.cols).clone());
  const int rEnd = c + right.x + right.width;
  EXPECT_LT(outerTop(tilt10, rEnd - 9, rEnd + 1), outerTop(flat, rEnd - 9, rEnd + 1));
  // Each half turns about the lower corner of its own box on the nose side: the left crease
  // about (x + width, y + height) of its box by -10 degrees, the right one about (x, y + height)
  // by +10, columns from trunc(P54.x) taken from the right half.
  const int nose = static_cast<int>(f.points[54].x);
  cv::Mat leftHalf = drawn.clone(), rightHalf = drawn.clone();
  leftHalf.colRange(nose, drawn.cols).setTo(0);
  rightHalf.colRange(0, nose).setTo(0);
  const cv::Rect bL = maskBoundingRect(leftHalf), bR = maskBoundingRect(rightHalf);
  const auto turn = [](const cv::Mat& half, cv::Point2f pivot, double angle) {
    cv::Mat out;
    cv::warpAffine(half, out, cv::getRotationMatrix2D(pivot, angle, 1.0), half.size(),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
  };
  cv::Mat tilted = turn(leftHalf, cv::Point2f(bL.x + bL.width, bL.y + bL.height), -10);
  turn(rightHalf, cv::Point2f(bR.x, bR.y + bR.height), 10)
      .colRange(nose, drawn.cols)
      .copyTo(tilted.colRange(nose, drawn.cols));
  EXPECT_TRUE(same(tilt10, cv::Mat(tilted > 1)));
  EXPECT_FALSE(same(tilt10, cv::Mat(turn(leftHalf, cv::Point2f(bL.x, bL.y + bL.height), -10) |
                                    turn(rightHalf, cv::Point2f(bR.x, bR.y + bR.height), 10)) > 1));
  ASSERT_TRUE(f.engine.makeDoubleEyelidMask(flat, 2, 5));

  LogCapture log;
  cv::Mat none;
  EXPECT_FALSE(f.engine.makeDoubleEyelidMask(none, 3, 5));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "no such type of doubleEyelids"));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "drawDoubleEyelidMask err"));
  EXPECT_EQ(cv::countNonZero(none), 0);
}

TEST(EyelidMask, BoxReachingOutOfThePictureIsClipped) {
  // The picture ends above the nose (P53): box B reaches below it and is clipped, for a shift
  // down (height 0) and up (height 10) alike.
  Face f(2.0, 8);
  const int rows = cvRound(f.points[70].y) + 30;
  ASSERT_LT(rows, f.points[53].y);
  f.engine.setImage(f.picture.rowRange(0, rows).clone());
  f.engine.setSegMask(f.labels.rowRange(0, rows).clone());
  for (float height : {0.f, 10.f}) {
    cv::Mat mask;
    ASSERT_TRUE(f.engine.makeDoubleEyelidMask(mask, 0, height));
    EXPECT_EQ(mask.rows, rows);
    EXPECT_GT(cv::countNonZero(mask), 200);
  }
}

TEST(EyelidPaste, LocalFallbackPaintsInPlace) {
  Face f(2.0, 8);
  cv::Mat picture = f.picture.clone();
  ASSERT_TRUE(f.engine.pasteDoubleEyelid(picture, 25, 1));
  EXPECT_FALSE(same(picture, f.picture));
  const cv::Rect mouth(cvRound(f.points[84].x), cvRound(f.points[85].y), 60, 40);
  EXPECT_TRUE(same(picture(mouth), f.picture(mouth)));
  LogCapture log;
  cv::Mat kept = f.picture.clone();
  EXPECT_FALSE(f.engine.pasteDoubleEyelid(kept, 25, 4));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "pasteDoubleEyelid1 error"));
  EXPECT_TRUE(same(kept, f.picture));
}

TEST(EyelidResult, PatchFadesInOverTheBoxEdge) {
  Face f(2.0, 8);
  const cv::Rect box(300, 350, 200, 80);  // h = 80: k = 10
  const cv::Mat patch(box.size(), CV_8UC3, cv::Scalar(0, 0, 255));
  cv::Mat out;
  ASSERT_TRUE(f.engine.pasteEyelidResult(out, patch, {box.x, box.y, box.width, box.height}, true));
  const int cx = box.x + box.width / 2;
  EXPECT_EQ(out.at<cv::Vec3b>(box.y + 40, cx), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(out.at<cv::Vec3b>(box.y + 12, cx), cv::Vec3b(0, 0, 255)) << "full weight 10 inside";
  EXPECT_NE(out.at<cv::Vec3b>(box.y + 6, cx), cv::Vec3b(0, 0, 255)) << "still fading";
  // At the edge itself the patch has barely begun to show.
  const int edgeRed = out.at<cv::Vec3b>(box.y + 1, cx)[2],
            baseRed = f.picture.at<cv::Vec3b>(box.y + 1, cx)[2];
  EXPECT_GE(edgeRed, baseRed);
  EXPECT_LT(edgeRed - baseRed, 0.25 * (255 - baseRed));
  EXPECT_EQ(out.at<cv::Vec3b>(box.y - 1, cx), f.picture.at<cv::Vec3b>(box.y - 1, cx));
  EXPECT_TRUE(same(out(cv::Rect(0, 0, 300, 300)), f.picture(cv::Rect(0, 0, 300, 300))));

  ASSERT_TRUE(
      f.engine.pasteEyelidResult(out, cv::Mat(), {box.x, box.y, box.width, box.height}, false));
  EXPECT_TRUE(same(out, f.picture));
}

TEST(EyelidResult, HostileBoxesAndPatchesAreRefused) {
  Face f(1.0, 8);
  const cv::Mat patch(40, 40, CV_8UC3, cv::Scalar(1, 2, 3));
  struct Case {
    std::vector<int> box;
    cv::Mat patch;
  };
  const std::vector<Case> cases = {
      {{380, 10, 40, 40}, patch},                    // beyond the right edge
      {{-5, 10, 40, 40}, patch},                     // left of the picture
      {{10, 440, 40, 40}, patch},                    // below the picture
      {{10, 10, 40, 7}, cv::Mat(7, 40, CV_8UC3)},    // lower than 8: k = 0
      {{10, 10, 40, 40}, cv::Mat(30, 40, CV_8UC3)},  // patch of another size
      {{10, 10, 40, 40}, cv::Mat(40, 40, CV_8UC1)},  // patch of another type
      {{10, 10, 40}, patch},                         // three values
      {{10, 10, 0, 40}, cv::Mat()},                  // empty box
      {{2147483000, 10, 2000, 40}, patch}};          // overflowing corner
  LogCapture log;
  for (const Case& c : cases) {
    cv::Mat out;
    EXPECT_FALSE(f.engine.pasteEyelidResult(out, c.patch, c.box, true));
    EXPECT_TRUE(same(out, f.picture));
  }
}

}  // namespace
