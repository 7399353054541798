// Engine state: construction, face analysis, setters and accessors.
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "FaceBeautyFrame.h"
#include "FaceBeautyProcess.h"
#include "ImageProcess.h"
#include "Landmarks.h"
#include "MatBuffers.h"

FaceBeautyProcess::FaceBeautyProcess() = default;

// Members go in reverse order: the side-face table, masks and layers, the base, the models last.
FaceBeautyProcess::~FaceBeautyProcess() = default;

// Guard for the face operations, which index landmarks by fixed numbers below lm::kCount. Longer
// lists pass, so the two points added by buildProfile do no harm; faceDirection and profile are
// not checked here.
bool FaceBeautyProcess::hasFace(const char* operation) const {
  if (image.empty() || landmarks.size() < static_cast<size_t>(lm::kCount)) {
    LOG(ERROR) << operation << ": no analysed face (picture empty or fewer than " << lm::kCount
               << " landmarks)";
    return false;
  }
  return true;
}

// ---- Face analysis -----------------------------------------------------------------------------

bool FaceBeautyProcess::initModels(std::string modelDir) {
  if (!faceDetector.init(modelDir)) {
    LOG(ERROR) << " faceDetector init err";
    return false;
  }
  return true;
}

// The base is replaced before detection runs, so after a later failure image, width and height
// already belong to the new picture and the earlier base is gone.
bool FaceBeautyProcess::detectLandmarks(cv::Mat picture) {
  if (picture.empty()) {
    LOG(ERROR) << "input image is empty";
    return false;
  }
  // The last base goes first, so that its copy may take the same memory, whose pages are there.
  image.release();
  // picture holds its own reference to its pixels, so they survive the release above even if the
  // caller passed a header that shares the old base.
  image = picture.clone();
  width = image.cols;
  height = image.rows;
  if (!faceDetector.getLargestFaceLandmarks(image, landmarks)) {
    LOG(ERROR) << "get land marks err.";
    return false;
  }
  const double cols = picture.cols, rows = picture.rows;
  for (const cv::Point2d& p : landmarks) {
    // Written as a negated test so that a NaN coordinate, which fails every comparison, is refused
    // as well.
    if (!(p.x >= 0 && p.x <= cols && p.y >= 0 && p.y <= rows)) {
      LOG(ERROR) << "landmarks out of bounds";
      return false;
    }
  }
  const cv::Rect r = pointsBoundingRect(landmarks);
  // Stricter than the test per point: in a picture 100 pixels wide the box must start at 1 or
  // later and r.x + r.width may be at most 98.
  if (!(r.x > 0 && r.y > 0 && r.x + r.width < picture.cols - 1 &&
        r.y + r.height < picture.rows - 1)) {
    LOG(ERROR) << "landmarks out of bounds";
    return false;
  }
  return true;
}

bool FaceBeautyProcess::computeSegMask() {
  // Detection fills a local, so a failure leaves the previous segMask in place.
  cv::Mat mask;
  if (!faceDetector.getSegMaskNcnn(image, mask)) {
    LOG(ERROR) << " getSegMaskNcnn error!";
    return false;
  }
  segMask = mask;
  return true;
}

int FaceBeautyProcess::getFaceDirection() {
  // Reset first, so that too few landmarks or a ratio between the accepted ranges, such as 2,
  // leaves -1 and not the direction of an earlier picture.
  faceDirection = -1;
  if (landmarks.size() < static_cast<size_t>(lm::kCount)) {
    LOG(ERROR) << "getFaceDirection: fewer than " << lm::kCount << " landmarks";
    return faceDirection;
  }
  const cv::Point2d& root = landmarks[lm::kNoseRoot];
  const float a = static_cast<float>(root.x - landmarks[lm::kOutlineFirst].x);
  const float b = static_cast<float>(landmarks[lm::kOutlineLast].x - root.x);
  // Outline points at x = 100 and 300 with the root at 290 give 190 / 10 = 19, hence direction 2.
  // If only b is 0 the ratio is infinite and also gives 2; if both are 0 it is NaN, which fails
  // each test and leaves -1.
  const float r = std::fabs(a / b);
  const char* rule = "neither frontal (0.8 < ratio < 1.25) nor a side view (ratio < 0.1 or > 10)";
  if (r > 10.f) {
    faceDirection = 2;
    rule = "side view, image-right half almost gone (ratio > 10)";
  } else if (static_cast<double>(r) < 0.1) {
    faceDirection = 0;
    rule = "side view, image-left half almost gone (ratio < 0.1)";
  } else if (static_cast<double>(r) > 0.8 && r < 1.25f) {
    // r is widened to double for the lower bound. The float nearest 0.8 is slightly above the
    // double 0.8, so it still counts as frontal.
    faceDirection = 1;
    rule = "frontal (0.8 < ratio < 1.25)";
  }
  // After a refused picture the log says which rule refused it.
  LOG(INFO) << "getFaceDirection: ratio " << r << " of the face's left to right half width at the "
            << "nose root, direction " << faceDirection << ": " << rule;
  return faceDirection;
}

bool FaceBeautyProcess::levelFace(cv::Mat& picture) {
  // Only the base landmarks are read; the picture is the caller's.
  if (landmarks.size() < static_cast<size_t>(lm::kCount) || picture.empty()) {
    LOG(ERROR) << "levelFace: no picture or fewer than " << lm::kCount << " landmarks";
    return false;
  }
  const LandmarkList& p = landmarks;
  const double angle = fbframe::levelAngle(p);
  const cv::Point2f centre(static_cast<float>(p[lm::kNoseTip].x),
                           static_cast<float>(p[lm::kNoseTip].y));
  // The nose tip is the fixed point of the rotation and the angle is in degrees. The size stays
  // the same, so corners turned out of the frame are lost and uncovered ones become zero in all
  // channels.
  const cv::Mat rotation = cv::getRotationMatrix2D(centre, angle, 1.0);
  cv::Mat rotated;
  cv::warpAffine(picture, rotated, rotation, picture.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
  // warpAffine needs a destination apart from its source. Assigning the header afterwards leaves
  // other headers on the old pixels untouched; the stored landmarks are not rotated.
  picture = rotated;
  return true;
}

// ---- Base state --------------------------------------------------------------------------------

bool FaceBeautyProcess::setImage(cv::Mat picture) {
  // Only the picture and its size change here. Landmarks, mask, direction and profile keep their
  // values, so the caller has to set or compute those that belong to the new picture.
  copyIntoOwnPixels(picture, image);
  width = image.cols;
  height = image.rows;
  return true;
}

bool FaceBeautyProcess::setLandmarks(LandmarkList points) {
  // Replaces the whole list, including the tip and chin that buildProfile appended, so a side face
  // needs buildProfile again afterwards.
  landmarks = std::move(points);
  return true;
}

bool FaceBeautyProcess::setSegMask(cv::Mat mask) {
  copyIntoOwnPixels(mask, segMask);
  return true;
}

bool FaceBeautyProcess::getLandmarks(LandmarkList& out) {
  out = landmarks;
  return true;
}

bool FaceBeautyProcess::getSegMask(cv::Mat& out) {
  // A clone, because a plain assignment would let the caller write into the stored mask.
  out = segMask.clone();
  return true;
}

bool FaceBeautyProcess::getNoseTip(cv::Point2d& out) {
  if (landmarks.size() < static_cast<size_t>(lm::kCount)) {
    LOG(ERROR) << "getNoseTip: fewer than " << lm::kCount << " landmarks";
    return false;
  }
  out = landmarks[lm::kNoseTip];
  return true;
}

bool FaceBeautyProcess::getELinePoints(cv::Point2d& a, cv::Point2d& b) {
  if (landmarks.size() < 2) {
    LOG(ERROR) << "getELinePoints: fewer than 2 landmarks";
    return false;
  }
  // These are the nose tip and chin only after buildProfile has run on a side face; otherwise they
  // are simply the last two points of the list.
  a = landmarks[landmarks.size() - 2];
  b = landmarks.back();
  return true;
}

bool FaceBeautyProcess::getJLinePoints(cv::Point2d& a, cv::Point2d& b) {
  if (landmarks.size() < static_cast<size_t>(lm::kCount)) {
    LOG(ERROR) << "getJLinePoints: fewer than " << lm::kCount << " landmarks";
    return false;
  }
  a = landmarks[8];
  b = landmarks[lm::kChin];
  return true;
}
