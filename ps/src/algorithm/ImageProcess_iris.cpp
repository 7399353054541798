/*
 * Finds one iris circle per eye in a mask and replaces implausible results with landmark values.
 * getIrisParameter crops around each eye ring, lets findIrisCircle pick a circle in crop
 * coordinates, shifts it by the crop's origin and hands it to settleEye. The shift has to come
 * before settleEye, which compares the centre with a landmark in picture coordinates.
 */
#include "ImageProcess_iris.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "ImageProcess_geometry.h"
#include "Landmarks.h"

namespace {

// Iris pixels (0 in the inverted crop) strictly inside the rounded circle.
int irisPixelsInside(const cv::Mat& inv, const cv::Vec3f& circle) {
  const int cx = static_cast<int>(std::round(circle[0]));
  const int cy = static_cast<int>(std::round(circle[1]));
  const int rr = static_cast<int>(std::round(circle[2]));
  int count = 0;
  for (int j = std::max(0, cy - rr); j <= cy + rr && j < inv.rows; ++j) {
    const uchar* row = inv.ptr<uchar>(j);
    for (int i = std::max(0, cx - rr); i <= cx + rr && i < inv.cols; ++i) {
      const int dx = i - cx, dy = j - cy;
      // After the inversion 0 stands for a mask value of exactly 255, so a pixel of 254 is not
      // counted.
      if (dx * dx + dy * dy < rr * rr && row[i] == 0) ++count;
    }
  }
  return count;
}

// Crop of one eye ring widened by 20 pixels, clipped to the picture.
cv::Rect eyeCrop(const LandmarkList& p, lm::Range ring, cv::Size size) {
  const std::vector<cv::Point2d> points(p.begin() + ring.first, p.begin() + ring.last + 1);
  const cv::Rect r = pointsBoundingRect(points);
  return cv::Rect(r.x - 20, r.y - 20, r.width + 40, r.height + 40) & cv::Rect(cv::Point(), size);
}

// One eye: the circle when it lies close enough to the centre point, else the fallback.
void settleEye(const char* side, bool found, cv::Point& centre, int& radius, cv::Point fallback,
               int fallbackRadius, int limitDivisor, const cv::Rect& crop) {
  if (found) {
    const double dx = centre.x - fallback.x, dy = centre.y - fallback.y;
    const float d2 = static_cast<float>(dx * dx + dy * dy);
    // A 100 x 60 crop with divisor 10 gives a limit of 600 on the squared distance, so a centre up
    // to about 24 pixels away is kept.
    const float limit = static_cast<float>(crop.width * crop.height / limitDivisor);
    if (!(d2 > limit)) return;
    LOG(INFO) << "get " << side << " iris parameter err !"
              << "d: " << d2;
  } else {
    LOG(INFO) << "get " << side << " iris parameter err !";
  }
  centre = fallback;
  radius = fallbackRadius;
}

}  // namespace

bool findIrisCircle(cv::Mat crop, cv::Point& centre, int& radius) {
  std::vector<cv::Vec3f> circles;
  cv::Mat inv;
  if (!crop.empty() && crop.type() == CV_8UC1) {
    inv = 255 - crop;
    // The accumulator threshold of 6 is low, so weak circles pass too and several candidates can
    // come back; radii are limited to 5 .. 100.
    cv::HoughCircles(inv, circles, cv::HOUGH_GRADIENT, 1, 10, 255, 6, 5, 100);
  }
  if (circles.empty()) {
    LOG(INFO) << "can not find circle ";
    return false;
  }
  size_t chosen = 0;
  if (circles.size() > 1) {
    int best = irisPixelsInside(inv, circles[0]);
    for (size_t k = 1; k < circles.size(); ++k) {
      const int n = irisPixelsInside(inv, circles[k]);
      // On a tie the earlier circle stays.
      if (n > best) {
        best = n;
        chosen = k;
      }
    }
  }
  centre = cv::Point(static_cast<int>(circles[chosen][0]), static_cast<int>(circles[chosen][1]));
  radius = static_cast<int>(circles[chosen][2]);
  return true;
}

int irisFallbackRadius(const LandmarkList& p) {
  // Two eye widths of 40 and 48 give 88 / 8.4 = 10.47, hence 10.
  return static_cast<int>(((p[70].x - p[66].x) + (p[79].x - p[75].x)) / 8.4);
}

bool getIrisParameter(cv::Mat mask, LandmarkList landmarks, cv::Point& leftCentre,
                      cv::Point& rightCentre, int& radius) {
  if (mask.empty() || mask.type() != CV_8UC1) {
    LOG(ERROR) << "input image is empty";
    return false;
  }
  if (landmarks.size() != static_cast<size_t>(lm::kCount)) {
    LOG(ERROR) << "ldmks size error";
    return false;
  }
  const LandmarkList& p = landmarks;
  const cv::Mat work = mask.clone();
  // An eye near the border would give a crop reaching outside the picture: it is clipped, and
  // its own origin brings the centre back into picture coordinates.
  const cv::Rect leftCrop = eyeCrop(p, lm::kLeftEyeRing, work.size());
  const cv::Rect rightCrop = eyeCrop(p, lm::kRightEyeRing, work.size());

  cv::Point left, right;
  int rL = 0, rR = 0;
  // An eye wholly outside the mask has an empty crop, which counts as no circle found and leads to
  // the fallback.
  const bool leftFound = findIrisCircle(work(leftCrop), left, rL);
  const bool rightFound = findIrisCircle(work(rightCrop), right, rR);
  left += leftCrop.tl();
  right += rightCrop.tl();

  const cv::Point e74(static_cast<int>(p[74].x), static_cast<int>(p[74].y));
  const cv::Point e83(static_cast<int>(p[83].x), static_cast<int>(p[83].y));
  const int f = irisFallbackRadius(p);
  settleEye("left", leftFound, left, rL, e74, f, 10, leftCrop);
  settleEye("right", rightFound, right, rR, e83, f, 30, rightCrop);

  leftCentre = left;
  rightCentre = right;
  // A fallback radius takes part as well, so it can outrank the circle found for the other eye.
  radius = std::max(rL, rR);
  return true;
}
