#include "ImageProcess_masks.h"

#include <glog/logging.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <initializer_list>

namespace {

constexpr size_t kSkinMaskLandmarks = 132;  // the highest landmark used is P131

std::vector<cv::Point> roundedPolygon(const LandmarkList& pts, std::initializer_list<int> ids) {
  std::vector<cv::Point> poly;
  poly.reserve(ids.size());
  for (int i : ids) poly.emplace_back(cvRound(pts[i].x), cvRound(pts[i].y));
  return poly;
}

std::vector<cv::Point> roundedRange(const LandmarkList& pts, int first, int last) {
  std::vector<cv::Point> poly;
  for (int i = first; i <= last; ++i) poly.emplace_back(cvRound(pts[i].x), cvRound(pts[i].y));
  return poly;
}

}  // namespace

cv::Mat faceSkinMask(cv::Mat picture, LandmarkList landmarks) {
  cv::Mat mask(picture.size(), CV_8UC1, cv::Scalar(0));
  if (landmarks.size() < kSkinMaskLandmarks) {
    LOG(ERROR) << "faceSkinMask: needs " << kSkinMaskLandmarks << " landmarks, got "
               << landmarks.size();
    return mask;
  }
  const std::vector<std::vector<cv::Point>> outline = {
      roundedPolygon(landmarks, {2, 6, 10, 14, 18, 22, 26, 30, 107, 111, 115, 119, 123, 127, 131})};
  cv::fillPoly(mask, outline, cv::Scalar(255), cv::LINE_8, 0, cv::Point());
  // One call, so overlapping cut-outs cancel (even-odd) and keep the skin there.
  const std::vector<std::vector<cv::Point>> cutOuts = {
      roundedRange(landmarks, 33, 41),
      roundedRange(landmarks, 42, 50),
      roundedRange(landmarks, 66, 73),
      roundedRange(landmarks, 75, 82),
      roundedPolygon(landmarks, {57, 58, 59, 60, 61, 62, 63, 54}),
      roundedRange(landmarks, 84, 95),
  };
  cv::fillPoly(mask, cutOuts, cv::Scalar(0), cv::LINE_8, 0, cv::Point());
  return mask;
}

cv::Mat claheGray(cv::Mat picture) {
  cv::Mat gray;
  cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
  cv::Mat out;
  cv::createCLAHE(2.0, cv::Size(35, 35))->apply(gray, out);
  return out;
}

cv::Mat darkSpotMask(cv::Mat gray, int radius, float ratio) {
  cv::Mat mean;
  cv::GaussianBlur(gray, mean, cv::Size(2 * radius + 1, 2 * radius + 1), 0, 0, cv::BORDER_DEFAULT);
  cv::Mat p, g;
  gray.convertTo(p, CV_32F);
  mean.convertTo(g, CV_32F);
  const cv::Mat d = p - (1.0 - static_cast<double>(ratio)) * g;
  return d < 1.0;  // 255 where darker than the scaled mean plus one
}

void detectBlemishes(cv::Mat picture, std::vector<cv::KeyPoint>& spots, float minArea,
                     float maxArea) {
  const cv::Mat marks = darkSpotMask(claheGray(picture), 40, 0.12f);
  cv::SimpleBlobDetector::Params params;
  params.minThreshold = 0;
  params.maxThreshold = 300;
  params.minRepeatability = 2;
  params.minDistBetweenBlobs = 0;
  params.blobColor = 255;
  params.filterByArea = true;
  params.minArea = minArea;
  params.maxArea = maxArea;
  params.filterByCircularity = true;
  params.minCircularity = 0.25f;
  params.filterByInertia = true;
  params.minInertiaRatio = 0.1f;
  params.filterByConvexity = true;
  params.minConvexity = 0.5f;
  spots.clear();
  cv::SimpleBlobDetector::create(params)->detect(marks, spots);
}

cv::Mat inpaintRegion(const cv::Mat& picture, const cv::Mat& mask) {
  constexpr int kRadius = 15;
  // Telea's method reads and orders only pixels within a band of about twice its radius around
  // the marked pixels, so the marked pixels' box widened by more than that gives the result of
  // the whole picture at a fraction of the work (a brush spot on 2 MP: ~35 ms whole).
  constexpr int kMargin = 3 * kRadius;
  const cv::Rect marked = cv::boundingRect(mask);
  if (marked.empty()) return picture.clone();
  const cv::Rect box =
      (marked + cv::Point(-kMargin, -kMargin) + cv::Size(2 * kMargin, 2 * kMargin)) &
      cv::Rect(0, 0, picture.cols, picture.rows);
  cv::Mat out = picture.clone();
  cv::Mat healed;
  cv::inpaint(picture(box), mask(box), healed, kRadius, cv::INPAINT_TELEA);
  healed.copyTo(out(box));
  return out;
}
