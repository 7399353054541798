// Region masks: soft 8-bit masks of facial regions, filled from landmark polygons and blurred by
// the size of the face. They depend on the landmarks and the picture size only.
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include "FaceBeautyProcess.h"
#include "FaceBeautyRetouch.h"
#include "Landmarks.h"

namespace fbretouch {

cv::Mat filledPolygons(cv::Size size, const std::vector<Polygon>& polygons) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  cv::fillPoly(mask, polygons, cv::Scalar(255), cv::LINE_8, 0);
  return mask;
}

cv::Mat filledPolygon(cv::Size size, const Polygon& polygon) {
  return filledPolygons(size, {polygon});
}

cv::Mat polygonUnion(cv::Size size, const Polygon& a, const Polygon& b) {
  cv::Mat mask = filledPolygon(size, a);
  cv::bitwise_or(mask, filledPolygon(size, b), mask);
  return mask;
}

void boxBlur(cv::Mat& mask, int n) {
  if (n > 1) cv::blur(mask, mask, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
}

}  // namespace fbretouch

using fbretouch::faceKernel;
using fbretouch::odd;
using fbretouch::Polygon;
using fbretouch::vertex;

namespace {

// Landmarks and picture size the masks need; logs and refuses otherwise, leaving the member.
bool maskInputs(const cv::Mat& image, const LandmarkList& p, const char* operation) {
  if (image.empty() || p.size() < static_cast<size_t>(lm::kCount)) {
    LOG(ERROR) << operation << ": no analysed face (picture empty or fewer than " << lm::kCount
               << " landmarks)";
    return false;
  }
  return true;
}

}  // namespace

bool FaceBeautyProcess::prepareAppleCheekMask() {
  if (!maskInputs(image, landmarks, "prepareAppleCheekMask")) return false;
  const LandmarkList& p = landmarks;
  const Polygon left = {vertex(p[2]),  vertex(p[5]),  vertex(p[8]),
                        vertex(p[84]), vertex(p[57]), vertex(p[70].x, p[53].y)};
  const Polygon right = {vertex(p[30]), vertex(p[27]), vertex(p[24]),
                         vertex(p[90]), vertex(p[63]), vertex(p[75].x, p[53].y)};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, faceKernel(p));
  appleCheekMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareChinFillMask() {
  if (!maskInputs(image, landmarks, "prepareChinFillMask")) return false;
  const LandmarkList& p = landmarks;
  const int k = faceKernel(p);
  const double h = 0.5 * k;
  const Polygon chin = {vertex(p[95].x, p[95].y + h), vertex(p[13].x, p[13].y - h),
                        vertex(p[16].x, p[16].y - h), vertex(p[19].x, p[19].y - h),
                        vertex(p[91].x, p[91].y + h), vertex(p[93].x, p[93].y + h)};
  cv::Mat mask = fbretouch::filledPolygon(image.size(), chin);
  fbretouch::boxBlur(mask, k);
  chinFillMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareTearTroughMask() {
  if (!maskInputs(image, landmarks, "prepareTearTroughMask")) return false;
  const LandmarkList& p = landmarks;
  const Polygon left = {vertex(p[73]), vertex(p[72].x, p[57].y), vertex(p[56]), vertex(p[55]),
                        vertex(p[71])};
  const Polygon right = {vertex(p[80]), vertex(p[81].x, p[63].y), vertex(p[64]), vertex(p[65]),
                         vertex(p[82])};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, faceKernel(p));
  tearTroughMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareDarkCircleMask() {
  if (!maskInputs(image, landmarks, "prepareDarkCircleMask")) return false;
  const LandmarkList& p = landmarks;
  const int d = faceKernel(p) / 2;
  const double m = 0.5 * (p[53].y + p[52].y);
  const Polygon left = {vertex(p[33].x, p[66].y),
                        vertex(p[66].x, p[66].y + d),
                        vertex(p[73].x, p[73].y + d),
                        vertex(p[72].x, p[72].y + d),
                        vertex(p[71].x, p[71].y + d),
                        vertex(p[70].x, p[70].y + d),
                        vertex(p[55]),
                        vertex(p[71].x, m),
                        vertex(p[66].x, m)};
  const Polygon right = {vertex(p[46].x, p[79].y),
                         vertex(p[79].x, p[79].y + d),
                         vertex(p[80].x, p[80].y + d),
                         vertex(p[81].x, p[81].y + d),
                         vertex(p[82].x, p[82].y + d),
                         vertex(p[75].x, p[75].y + d),
                         vertex(p[65]),
                         vertex(p[82].x, m),
                         vertex(p[79].x, m)};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, odd(d));
  darkCircleMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareEyeBagMask() {
  if (!maskInputs(image, landmarks, "prepareEyeBagMask")) return false;
  const LandmarkList& p = landmarks;
  const int k = faceKernel(p);
  const int a = static_cast<int>(0.4 * k);
  const int b = static_cast<int>(0.7 * k);
  const double e = 0.5 * p[54].y + 0.5 * p[53].y;
  // The inner vertex takes its height from the inner eye corner on the left but from the nose
  // flank on the right.
  const Polygon left = {vertex(p[33].x, p[66].y + a),
                        vertex(p[73].x, p[73].y + a + b),
                        vertex(p[72].x, p[72].y + a + b),
                        vertex(p[71].x, p[71].y + a + b),
                        vertex(0.5 * p[70].x + 0.5 * p[55].x, p[70].y + a),
                        vertex(p[71].x, e),
                        vertex(p[73].x, e)};
  const Polygon right = {vertex(p[46].x, p[79].y + a),
                         vertex(p[80].x, p[80].y + a + b),
                         vertex(p[81].x, p[81].y + a + b),
                         vertex(p[82].x, p[82].y + a + b),
                         vertex(0.5 * p[75].x + 0.5 * p[65].x, p[65].y + a),
                         vertex(p[82].x, e),
                         vertex(p[80].x, e)};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, odd(b));
  eyeBagMask = mask;
  return true;
}

bool FaceBeautyProcess::preparePhiltrumMask() {
  if (!maskInputs(image, landmarks, "preparePhiltrumMask")) return false;
  const LandmarkList& p = landmarks;
  const int dx = static_cast<int>((p[61].x + p[88].x - p[59].x - p[86].x) / 12);
  const int dy = static_cast<int>((p[88].y + p[86].y - p[59].y - p[61].y) / 10);
  const double l = 0.6 * p[59].x + 0.4 * p[60].x;
  const double r = 0.6 * p[61].x + 0.4 * p[60].x;
  const Polygon left = {
      vertex(l, p[59].y), vertex(l - dx, p[59].y + dy),       vertex(p[86].x - dx, p[86].y - dy),
      vertex(p[86]),      vertex(p[86].x + dx, p[86].y - dy), vertex(l + dx, p[59].y + dy)};
  const Polygon right = {
      vertex(r, p[61].y), vertex(r - dx, p[61].y + dy),       vertex(p[88].x - dx, p[88].y - dy),
      vertex(p[88]),      vertex(p[88].x + dx, p[88].y - dy), vertex(r + dx, p[61].y + dy)};
  // One fill call: where the two ridges overlap the even-odd rule leaves the pixel 0.
  cv::Mat mask = fbretouch::filledPolygons(image.size(), {left, right});
  fbretouch::boxBlur(mask, odd(static_cast<int>(1.5 * dx)));
  philtrumMask = mask;
  return true;
}
