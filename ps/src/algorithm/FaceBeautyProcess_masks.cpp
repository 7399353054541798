// Region masks: soft 8-bit masks of facial regions, filled from landmark polygons and blurred by
// the size of the face. They depend on the landmarks and the picture size only. The polygons are
// laid out in the face's levelled frame (a vertex may take x from one point and y from another,
// offsets run down the face) and carried back into the picture, so a tilted face gets its
// regions where an upright one has them.
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <initializer_list>

#include "FaceBeautyProcess.h"
#include "FaceBeautyRetouch.h"
#include "ImageProcess.h"
#include "Landmarks.h"

namespace fbretouch {

// All outlines go into one fillPoly call and share its even-odd rule, so a pixel inside two of
// them stays 0. Callers that need overlaps covered use polygonUnion. Without anti-aliasing the
// mask holds just 0 and 255 until it is blurred.
cv::Mat filledPolygons(cv::Size size, const std::vector<Polygon>& polygons) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  cv::fillPoly(mask, polygons, cv::Scalar(255), cv::LINE_8, 0);
  return mask;
}

cv::Mat filledPolygon(cv::Size size, const Polygon& polygon) {
  return filledPolygons(size, {polygon});
}

// Each polygon is filled in its own mask before the OR, so an overlap is 255 here.
cv::Mat polygonUnion(cv::Size size, const Polygon& a, const Polygon& b) {
  cv::Mat mask = filledPolygon(size, a);
  cv::bitwise_or(mask, filledPolygon(size, b), mask);
  return mask;
}

// A size of 1 would change nothing and a smaller one is no valid kernel, so a tiny face keeps a
// hard-edged mask. The reflected border stops a region that touches the picture edge from fading
// there as if black lay outside.
void boxBlur(cv::Mat& mask, int n) {
  if (n > 1) cv::blur(mask, mask, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
}

// Unlike the prepare functions below, this works on the landmarks as they lie in the picture and
// returns a hard mask without blur.
cv::Mat featureMask(cv::Size size, const LandmarkList& p) {
  const auto points = [&p](std::initializer_list<int> indices) {
    Polygon poly;
    for (int i : indices) poly.push_back(vertex(p[static_cast<size_t>(i)]));
    return poly;
  };
  const auto span = [&p](int first, int last) {
    Polygon poly;
    // `last` is included: span(66, 73) has eight vertices.
    for (int i = first; i <= last; ++i) poly.push_back(vertex(p[static_cast<size_t>(i)]));
    return poly;
  };
  // Each part filled on its own: where two overlap they stay covered.
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  for (const Polygon& poly : {span(66, 73), span(75, 82), span(33, 41), span(42, 50), span(84, 95),
                              points({57, 58, 59, 60, 61, 62, 63, 54})}) {
    cv::fillPoly(mask, std::vector<Polygon>{poly}, cv::Scalar(255), cv::LINE_8, 0);
  }
  // Point distances do not change when the face tilts, so no levelling is needed. Eye heights of
  // 18 and 22 average 20, giving a reach of 5 and an 11 x 11 disc that widens each part by 5
  // pixels.
  const double eyeHeight = 0.5 * (pointDistance(p[68], p[72]) + pointDistance(p[77], p[81]));
  const int reach = static_cast<int>(std::lrint(eyeHeight / 4));
  if (reach > 0) {
    const cv::Mat disc =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * reach + 1, 2 * reach + 1));
    cv::dilate(mask, mask, disc);
  }
  return mask;
}

// The box is clipped first because a view reaching outside the matrix would throw. A box wholly
// outside the picture meets nothing and gives false.
bool meetsFeature(const cv::Mat& features, const cv::Rect& box) {
  const cv::Rect r = box & cv::Rect(0, 0, features.cols, features.rows);
  return !r.empty() && cv::countNonZero(features(r)) > 0;
}

}  // namespace fbretouch

using fbframe::FaceFrame;
using fbretouch::faceBlur;
using fbretouch::faceKernel;
using fbretouch::Polygon;
using fbretouch::vertex;

namespace {

// Landmarks and picture size the masks need; logs and refuses otherwise, leaving the member.
bool maskInputs(const cv::Mat& image, const LandmarkList& p, const char* operation) {
  // The masks take nothing but the size from the picture, so its pixel type is not checked. This
  // has to run before a FaceFrame is built, since that constructor indexes the landmarks straight
  // away.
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
  const FaceFrame f(landmarks);
  const LandmarkList p = f.levelled(landmarks);
  // A vertex that is a whole landmark is used directly in picture coordinates. One that mixes the
  // x of one landmark with the y of another is put together from the levelled points and turned
  // back by f.vertex. The other masks follow the same pattern.
  const Polygon left = {vertex(landmarks[2]),  vertex(landmarks[5]),  vertex(landmarks[8]),
                        vertex(landmarks[84]), vertex(landmarks[57]), f.vertex(p[70].x, p[53].y)};
  const Polygon right = {vertex(landmarks[30]), vertex(landmarks[27]), vertex(landmarks[24]),
                         vertex(landmarks[90]), vertex(landmarks[63]), f.vertex(p[75].x, p[53].y)};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, faceBlur(faceKernel(landmarks)));
  appleCheekMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareChinFillMask() {
  if (!maskInputs(image, landmarks, "prepareChinFillMask")) return false;
  const FaceFrame f(landmarks);
  const LandmarkList p = f.levelled(landmarks);
  const int k = faceKernel(landmarks);
  const double h = 0.5 * k;
  // The upper vertices move down and the lower ones up by h, which keeps the region clear of the
  // landmarks on both sides: for k = 21 each moves 10.5 pixels along the levelled face.
  const Polygon chin = {f.vertex(p[95].x, p[95].y + h), f.vertex(p[13].x, p[13].y - h),
                        f.vertex(p[16].x, p[16].y - h), f.vertex(p[19].x, p[19].y - h),
                        f.vertex(p[91].x, p[91].y + h), f.vertex(p[93].x, p[93].y + h)};
  cv::Mat mask = fbretouch::filledPolygon(image.size(), chin);
  fbretouch::boxBlur(mask, faceBlur(k));
  chinFillMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareTearTroughMask() {
  if (!maskInputs(image, landmarks, "prepareTearTroughMask")) return false;
  const FaceFrame f(landmarks);
  const LandmarkList p = f.levelled(landmarks);
  const Polygon left = {vertex(landmarks[73]), f.vertex(p[72].x, p[57].y), vertex(landmarks[56]),
                        vertex(landmarks[55]), vertex(landmarks[71])};
  const Polygon right = {vertex(landmarks[80]), f.vertex(p[81].x, p[63].y), vertex(landmarks[64]),
                         vertex(landmarks[65]), vertex(landmarks[82])};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, faceBlur(faceKernel(landmarks)));
  tearTroughMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareDarkCircleMask() {
  if (!maskInputs(image, landmarks, "prepareDarkCircleMask")) return false;
  const FaceFrame f(landmarks);
  const LandmarkList p = f.levelled(landmarks);
  // Integer division: k = 25 gives d = 12. The same d lowers the upper edge below the lid and
  // sizes the blur.
  const int d = faceKernel(landmarks) / 2;
  // Both sides share this levelled height, so their lower edges line up across the face.
  const double m = 0.5 * (p[53].y + p[52].y);
  const Polygon left = {f.vertex(p[33].x, p[66].y),
                        f.vertex(p[66].x, p[66].y + d),
                        f.vertex(p[73].x, p[73].y + d),
                        f.vertex(p[72].x, p[72].y + d),
                        f.vertex(p[71].x, p[71].y + d),
                        f.vertex(p[70].x, p[70].y + d),
                        vertex(landmarks[55]),
                        f.vertex(p[71].x, m),
                        f.vertex(p[66].x, m)};
  const Polygon right = {f.vertex(p[46].x, p[79].y),
                         f.vertex(p[79].x, p[79].y + d),
                         f.vertex(p[80].x, p[80].y + d),
                         f.vertex(p[81].x, p[81].y + d),
                         f.vertex(p[82].x, p[82].y + d),
                         f.vertex(p[75].x, p[75].y + d),
                         vertex(landmarks[65]),
                         f.vertex(p[82].x, m),
                         f.vertex(p[79].x, m)};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, faceBlur(d));
  darkCircleMask = mask;
  return true;
}

bool FaceBeautyProcess::prepareEyeBagMask() {
  if (!maskInputs(image, landmarks, "prepareEyeBagMask")) return false;
  const FaceFrame f(landmarks);
  const LandmarkList p = f.levelled(landmarks);
  const int k = faceKernel(landmarks);
  // For k = 25, a is 10 and b is 17 (17.5 truncated): the ends of the upper edge sit 10 pixels
  // below their landmarks and the middle three vertices 27.
  const int a = static_cast<int>(0.4 * k);
  const int b = static_cast<int>(0.7 * k);
  const double e = 0.5 * p[54].y + 0.5 * p[53].y;
  // The inner vertex takes its height from the inner eye corner on the left but from the nose
  // flank on the right.
  const Polygon left = {f.vertex(p[33].x, p[66].y + a),
                        f.vertex(p[73].x, p[73].y + a + b),
                        f.vertex(p[72].x, p[72].y + a + b),
                        f.vertex(p[71].x, p[71].y + a + b),
                        f.vertex(0.5 * p[70].x + 0.5 * p[55].x, p[70].y + a),
                        f.vertex(p[71].x, e),
                        f.vertex(p[73].x, e)};
  const Polygon right = {f.vertex(p[46].x, p[79].y + a),
                         f.vertex(p[80].x, p[80].y + a + b),
                         f.vertex(p[81].x, p[81].y + a + b),
                         f.vertex(p[82].x, p[82].y + a + b),
                         f.vertex(0.5 * p[75].x + 0.5 * p[65].x, p[65].y + a),
                         f.vertex(p[82].x, e),
                         f.vertex(p[80].x, e)};
  cv::Mat mask = fbretouch::polygonUnion(image.size(), left, right);
  fbretouch::boxBlur(mask, faceBlur(b));
  eyeBagMask = mask;
  return true;
}

bool FaceBeautyProcess::preparePhiltrumMask() {
  if (!maskInputs(image, landmarks, "preparePhiltrumMask")) return false;
  const FaceFrame f(landmarks);
  const LandmarkList p = f.levelled(landmarks);
  // dx is a sixth of the mean of the widths 59-61 and 86-88, dy a fifth of the mean height between
  // those rows. Widths of 30 and 42 give 72 / 12 = 6. On a very small face both can truncate to 0,
  // which leaves the ridges without width.
  const int dx = static_cast<int>((p[61].x + p[88].x - p[59].x - p[86].x) / 12);
  const int dy = static_cast<int>((p[88].y + p[86].y - p[59].y - p[61].y) / 10);
  // Each ridge starts 0.4 of the way from the outer point to 60: x = 100 and 120 give 108.
  const double l = 0.6 * p[59].x + 0.4 * p[60].x;
  const double r = 0.6 * p[61].x + 0.4 * p[60].x;
  // A narrow strip pointed at both ends, 2 * dx wide between them, running from the nose base down
  // to landmark 86.
  const Polygon left = {f.vertex(l, p[59].y),
                        f.vertex(l - dx, p[59].y + dy),
                        f.vertex(p[86].x - dx, p[86].y - dy),
                        vertex(landmarks[86]),
                        f.vertex(p[86].x + dx, p[86].y - dy),
                        f.vertex(l + dx, p[59].y + dy)};
  const Polygon right = {f.vertex(r, p[61].y),
                         f.vertex(r - dx, p[61].y + dy),
                         f.vertex(p[88].x - dx, p[88].y - dy),
                         vertex(landmarks[88]),
                         f.vertex(p[88].x + dx, p[88].y - dy),
                         f.vertex(r + dx, p[61].y + dy)};
  // One fill call: where the two ridges overlap the even-odd rule leaves the pixel 0.
  cv::Mat mask = fbretouch::filledPolygons(image.size(), {left, right});
  // The blur follows the ridge width, not the face kernel: dx = 6 passes 9 to faceBlur.
  fbretouch::boxBlur(mask, faceBlur(static_cast<int>(1.5 * dx)));
  philtrumMask = mask;
  return true;
}
