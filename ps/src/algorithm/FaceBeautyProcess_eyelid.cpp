// Double eyelid: eye opening before the crease, the crease mask for the cloud job, the local
// crease paste and the paste of the job's result.
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"
#include "Landmarks.h"

using fbwarp::PointList;

namespace {

constexpr int kPupil = 8;
constexpr int kIris = 9;
constexpr int kSclera = 10;

bool eyeball(uchar label) { return label == kPupil || label == kIris || label == kSclera; }

// Rows of box B of the old mask land dy rows lower in a new mask; everything else is dropped.
cv::Mat shiftBox(const cv::Mat& mask, cv::Rect box, int dy) {
  cv::Mat moved = cv::Mat::zeros(mask.size(), mask.type());
  box &= cv::Rect(0, 0, mask.cols, mask.rows);
  for (int r = box.y; r < box.y + box.height; ++r) {
    const int to = r + dy;
    if (to < 0 || to >= mask.rows) continue;
    mask.row(r)
        .colRange(box.x, box.x + box.width)
        .copyTo(moved.row(to).colRange(box.x, box.x + box.width));
  }
  return moved;
}

cv::Mat rotated(const cv::Mat& half, cv::Point2f pivot, double angle) {
  cv::Mat out;
  cv::warpAffine(half, out, cv::getRotationMatrix2D(pivot, angle, 1.0), half.size(),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  return out;
}

// Each crease turns about the lower corner of its box on the nose side, mirror-wise.
cv::Mat tiltHalves(const cv::Mat& mask, double noseX, float height) {
  const int c = static_cast<int>(std::max(0.0, std::min(std::trunc(noseX), double(mask.cols))));
  cv::Mat left = mask.clone(), right = mask.clone();
  left.colRange(c, mask.cols).setTo(0);
  right.colRange(0, c).setTo(0);
  const cv::Rect bL = maskBoundingRect(left), bR = maskBoundingRect(right);
  cv::Mat result =
      rotated(left, cv::Point2f(float(bL.x + bL.width), float(bL.y + bL.height)), -height);
  rotated(right, cv::Point2f(float(bR.x), float(bR.y + bR.height)), height)
      .colRange(c, mask.cols)
      .copyTo(result.colRange(c, mask.cols));
  return result;
}

}  // namespace

bool FaceBeautyProcess::openEyesForDoubleEyelid(cv::Mat& out, cv::Mat& outSegMask,
                                                LandmarkList& outPts) {
  if (!hasFace("openEyesForDoubleEyelid")) return false;
  if (segMask.type() != CV_8UC1 || segMask.size() != image.size()) {
    LOG(ERROR) << "openEyesForDoubleEyelid: no label map of the picture's size";
    return false;
  }
  out = image.clone();
  outSegMask = segMask.clone();
  outPts = landmarks;
  const LandmarkList& p = landmarks;
  const cv::Mat indexMap = buildLandmarkIndexMap(image.size(), landmarks);
  cv::Mat warpedMap = indexMap.clone();

  const cv::Mat irisMask = (segMask == kPupil) | (segMask == kIris);
  cv::Point leftCentre, rightCentre;
  int r = 0;
  // Without a usable search (another landmark count) the eye widths give the size.
  if (!getIrisParameter(irisMask, landmarks, leftCentre, rightCentre, r)) {
    r = irisFallbackRadius(p);
  }
  const cv::Mat src = out.clone();

  const float wL = static_cast<float>((p[70].x - p[66].x) / 5);
  const float wR = static_cast<float>((p[79].x - p[75].x) / 5);
  const float hL = static_cast<float>((p[72].y - p[40].y) / 10);
  const float hR = static_cast<float>((p[81].y - p[48].y) / 10);
  const double sL = p[66].x - 2.2 * wL, eL = p[70].x + 0.6 * wL;
  const double sR = p[75].x - 0.6 * wR, eR = p[79].x + 2.2 * wR;
  const float h = static_cast<float>((p[72].y + p[81].y - p[68].y - p[77].y) / 2);
  const float q = static_cast<float>(2.0 * r / static_cast<double>(h) - 0.5);
  const double clamped = std::isnan(q) ? 1.5 : std::max(0.3, std::min(1.5, static_cast<double>(q)));
  const float S = static_cast<float>(38 * clamped);

  const PointList leftUpper = fbwarp::splineX(
      {{sL, p[66].y}, {p[67].x, p[67].y - 3 * hL}, {p[68].x, p[68].y - 3 * hL}, {eL, p[70].y}},
      {{sL - 1, p[66].y + 1}, {eL + 1, p[70].y + 2}});
  const PointList leftLower =
      fbwarp::splineX({{sL, p[66].y}, p[66], (p[72] + p[104]) / 2.0, {eL, p[70].y}},
                      {{sL - 1, p[66].y}, {eL + 1, p[70].y}});
  const PointList rightUpper = fbwarp::splineX(
      {{sR, p[75].y}, {p[77].x, p[77].y - 3 * hR}, {p[78].x, p[78].y - 3 * hR}, {eR, p[79].y}},
      {{sR - 1, p[75].y + 2}, {eR + 1, p[79].y + 1}});
  const PointList rightLower =
      fbwarp::splineX({{sR, p[75].y}, p[79], (p[81] + p[105]) / 2.0, {eR, p[79].y}},
                      {{sR - 1, p[75].y}, {eR + 1, p[79].y}});

  const fbwarp::Stage st{src, out, indexMap, warpedMap};
  if (!fbwarp::runTasks(
          {fbwarp::colScaleLayer(st, segMask, outSegMask, leftUpper, leftLower, -S),
           fbwarp::colScaleLayer(st, segMask, outSegMask, rightUpper, rightLower, -S)})) {
    LOG(ERROR) << fbwarp::kScaleFailText;
    return false;
  }
  readBackLandmarks(warpedMap, outPts, lm::kCount);

  // The eyeball keeps its base pixels where it was visible before; what the lid uncovers is
  // inpainted.
  cv::Mat inpaintMask = cv::Mat::zeros(segMask.size(), CV_8UC1);
  bool uncovered = false;
  for (int y = 0; y < segMask.rows; ++y) {
    const uchar* before = segMask.ptr<uchar>(y);
    const uchar* after = outSegMask.ptr<uchar>(y);
    const cv::Vec3b* base = image.ptr<cv::Vec3b>(y);
    cv::Vec3b* px = out.ptr<cv::Vec3b>(y);
    uchar* m = inpaintMask.ptr<uchar>(y);
    for (int x = 0; x < segMask.cols; ++x) {
      if (!eyeball(after[x])) continue;
      if (eyeball(before[x])) {
        px[x] = base[x];
      } else {
        m[x] = 255;
        uncovered = true;
      }
    }
  }
  if (uncovered) {
    // Telea reads known pixels within its radius of the mask only: inpainting the mask's
    // surroundings gives the same pixels as inpainting the whole picture.
    const cv::Rect b = cv::boundingRect(inpaintMask);
    const int margin = 3 + 8;
    const cv::Rect roi =
        cv::Rect(b.x - margin, b.y - margin, b.width + 2 * margin, b.height + 2 * margin) &
        cv::Rect(0, 0, out.cols, out.rows);
    cv::Mat inpainted;
    cv::inpaint(out(roi), inpaintMask(roi), inpainted, 3, cv::INPAINT_TELEA);
    inpainted.copyTo(out(roi));
  }
  return true;
}

bool FaceBeautyProcess::makeDoubleEyelidMask(cv::Mat& mask, int style, float height) {
  if (!hasFace("makeDoubleEyelidMask")) return false;
  cv::Mat m = cv::Mat::zeros(image.size(), CV_8UC1);
  if (!drawDoubleEyelidMask(m, segMask.clone(), landmarks, style)) {
    LOG(ERROR) << "drawDoubleEyelidMask err";
    mask = m;
    return false;
  }
  const LandmarkList& p = landmarks;
  if (style == 0 || style == 2) {
    const int dy =
        static_cast<int>((2.f - height) * static_cast<float>(0.02 * std::fabs(p[68].y - p[40].y)));
    const cv::Point a(cvRound(p[46].x), cvRound(p[53].y)), b(cvRound(p[33].x), cvRound(p[33].y));
    const cv::Rect box(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x),
                       std::abs(a.y - b.y));
    m = shiftBox(m, box, dy);
  } else {
    m = tiltHalves(m, p[lm::kNoseTip].x, height);
  }
  cv::threshold(m, mask, 1, 255, cv::THRESH_BINARY);
  return true;
}

bool FaceBeautyProcess::pasteDoubleEyelid(cv::Mat& picture, float height, int style) {
  if (!hasFace("pasteDoubleEyelid")) return false;
  if (!pasteDoubleEyelid1(picture, segMask.clone(), landmarks, height, style)) {
    LOG(ERROR) << "pasteDoubleEyelid1 error";
    return false;
  }
  return true;
}

bool FaceBeautyProcess::pasteEyelidResult(cv::Mat& output, cv::Mat patch, std::vector<int> box,
                                          bool copyPatch) {
  output = image.clone();
  if (image.empty() || box.size() != 4) {
    LOG(ERROR) << "pasteEyelidResult: no picture or no box of four values";
    return false;
  }
  // Checked in 64 bits: a box from outside must not overflow its corner arithmetic.
  const long long bx = box[0], by = box[1], bw = box[2], bh = box[3];
  if (bx < 0 || by < 0 || bw <= 0 || bh < 8 || bx + bw > image.cols || by + bh > image.rows) {
    LOG(ERROR) << "pasteEyelidResult: box (" << bx << ", " << by << ", " << bw << ", " << bh
               << ") must lie inside the picture and be at least 8 pixels high";
    return false;
  }
  const cv::Rect rect(box[0], box[1], box[2], box[3]);
  const int k = rect.height / 8;
  if (copyPatch && (patch.size() != rect.size() || patch.type() != image.type())) {
    LOG(ERROR) << "pasteEyelidResult: patch " << patch.cols << "x" << patch.rows << " type "
               << patch.type() << " does not fit box " << rect;
    return false;
  }
  // Without a patch the blend of two equal pictures is the base itself.
  if (!copyPatch) return true;
  // The soft edge never leaves the box, so only the box and a margin of k are blended (the
  // edge mask is 0 in the margin, as it is everywhere outside the box).
  const cv::Rect roi = cv::Rect(rect.x - k, rect.y - k, rect.width + 2 * k, rect.height + 2 * k) &
                       cv::Rect(0, 0, image.cols, image.rows);
  const cv::Rect inRoi = rect - roi.tl();
  cv::Mat laid = image(roi).clone();
  patch.copyTo(laid(inRoi));
  cv::Mat edge = cv::Mat::zeros(roi.size(), CV_8UC1);
  edge(inRoi).setTo(255);
  cv::erode(edge, edge, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
  cv::blur(edge, edge, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  maskBlend(image(roi), laid, edge).copyTo(output(roi));
  return true;
}
