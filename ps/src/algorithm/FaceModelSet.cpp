// The face model set: loading the three models and the largest-face analysis.
#include "FaceModelSet.h"

#include <glog/logging.h>

#include <cmath>
#include <exception>

#include "MMRTMFaceLandmark.h"
#include "NCNNFacePPliteSeg.h"
#include "NCNNFaceSCRFD.h"

namespace {

constexpr unsigned int kMaxFaces = 100;

bool isEmpty(const cv::Mat& image) { return image.data == nullptr || image.empty(); }

// Runs `body` and turns every exception into a logged false.
template <typename Body>
bool guarded(Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    LOG(ERROR) << e.what();
  } catch (...) {
    LOG(ERROR) << "Unknown/internal exception happened.";
  }
  return false;
}

}  // namespace

FaceModelSet::FaceModelSet() = default;

// Members go in reverse order: the path strings, then parser, landmark model and detector.
FaceModelSet::~FaceModelSet() = default;

bool FaceModelSet::init(std::string modelDir) {
  detectorParamPath = modelDir + "/scrfd/scrfd_500m_bnkps_shape320x320.opt.param";
  detectorBinPath = modelDir + "/scrfd/scrfd_500m_bnkps_shape320x320.opt.bin";
  landmarkModelDir = modelDir + "/rtmpose-m-ort-lapa134";
  parserParamPath = modelDir + "/pplitesegt12/face12_seg_pplitesegb-opt.param";
  parserBinPath = modelDir + "/pplitesegt12/face12_seg_pplitesegb-opt.bin";
  return guarded([&] {
    detector = std::make_unique<nncv::NCNNFaceSCRFD>(detectorParamPath, detectorBinPath,
                                                     detectorUseFp16, detectorThreads,
                                                     detectorInputHeight, detectorInputWidth);
    landmarker = std::make_unique<MMRTMFaceLandmark>(landmarkModelDir, landmarkInputHeight,
                                                     landmarkInputWidth);
    parser = std::make_unique<nncv::NCNNFace12PPliteSeg>(parserParamPath, parserBinPath,
                                                         parserUseFp16, parserThreads,
                                                         parserInputHeight, parserInputWidth);
    detector->warmUp(warmUpRuns);
    landmarker->warmUp(warmUpRuns);
    parser->warmUp(warmUpRuns);
    return true;
  });
}

bool FaceModelSet::largestFaceRecords(const cv::Mat& image, std::vector<FaceRecord>& results) {
  std::vector<FaceRecord> faces;
  detector->detectFaces(image, faces, scoreThreshold, iouThreshold, kMaxFaces);
  if (faces.empty()) {
    LOG(ERROR) << "No face be detected (" << faces.size() << ") .";
    return false;
  }
  size_t largest = 0;
  for (size_t i = 1; i < faces.size(); ++i) {
    if (std::abs(faces[i].box.area()) > std::abs(faces[largest].box.area())) largest = i;
  }
  landmarker->predictLandmarks(image, {faces[largest]}, results);
  return !results.empty();
}

bool FaceModelSet::readyFor(const cv::Mat& image) const {
  if (isEmpty(image)) {
    LOG(ERROR) << " image is empty!";
    return false;
  }
  if (!detector || !landmarker || !parser) {
    LOG(ERROR) << "face models not loaded";
    return false;
  }
  return true;
}

bool FaceModelSet::getLargestFaceLandmarks(cv::Mat image, std::vector<cv::Point2d>& out) {
  if (!readyFor(image)) return false;
  return guarded([&] {
    std::vector<FaceRecord> results;
    if (!largestFaceRecords(image, results)) return false;
    out.clear();
    for (const cv::Point2f& p : results.front().landmarks.points) out.emplace_back(p.x, p.y);
    return true;
  });
}

bool FaceModelSet::getSegMaskNcnn(cv::Mat image, cv::Mat& out) {
  if (!readyFor(image)) return false;
  return guarded([&] {
    std::vector<FaceRecord> results;
    if (!largestFaceRecords(image, results)) return false;
    ParsingResult parsed;
    parser->parseFace(image, parsed, results.front());
    cv::Mat map = cv::Mat::zeros(image.rows, image.cols, CV_8UC1);
    parsed.labelMap.copyTo(map);
    out = map;
    return true;
  });
}
