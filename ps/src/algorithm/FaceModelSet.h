#pragma once
// The three face models of one picture analysis: detector, landmark model and face parser,
// with their model paths and run settings.
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FaceRecords.h"

namespace nncv {
class NCNNFaceSCRFD;
class NCNNFace12PPliteSeg;
}  // namespace nncv
class MMRTMFaceLandmark;

class FaceModelSet {
 public:
  FaceModelSet();
  ~FaceModelSet();
  FaceModelSet(const FaceModelSet&) = delete;
  FaceModelSet& operator=(const FaceModelSet&) = delete;

  // Loads and warms up the three models from `modelDir`. A model is replaced as soon as its
  // successor is built; on failure the models built so far stay installed.
  bool init(std::string modelDir);

  // Landmarks of the largest face, in the landmark model's order. `out` is unchanged on failure.
  bool getLargestFaceLandmarks(cv::Mat image, std::vector<cv::Point2d>& out);

  // Face-part label map of the largest face, of the picture's size (CV_8UC1).
  bool getSegMaskNcnn(cv::Mat image, cv::Mat& out);

 private:
  bool largestFaceRecords(const cv::Mat& image, std::vector<FaceRecord>& results);
  // What identifies a picture's content: its size, type and a hash of every pixel.
  struct PictureKey {
    int rows = 0, cols = 0, type = -1;
    uint64_t hash = 0;
    bool operator==(const PictureKey& o) const {
      return rows == o.rows && cols == o.cols && type == o.type && hash == o.hash;
    }
  };
  static PictureKey keyOf(const cv::Mat& image);
  // Logs why an analysis cannot run: an empty picture or models that never loaded.
  bool readyFor(const cv::Mat& image) const;

  std::unique_ptr<nncv::NCNNFaceSCRFD> detector;
  std::unique_ptr<MMRTMFaceLandmark> landmarker;
  std::unique_ptr<nncv::NCNNFace12PPliteSeg> parser;

  // The largest face's records of the last picture analysed (one analysis asks for the
  // landmarks, then for the mask of the same picture): reused while the content is the same.
  bool haveLast = false;
  PictureKey lastKey;
  std::vector<FaceRecord> lastRecords;

  std::string detectorParamPath;
  std::string detectorBinPath;
  std::string landmarkModelDir;
  std::string parserParamPath;
  std::string parserBinPath;

  bool detectorUseFp16 = false;
  int detectorThreads = 1;
  int detectorInputHeight = 320;
  int detectorInputWidth = 320;
  int landmarkInputHeight = 256;
  int landmarkInputWidth = 256;
  bool parserUseFp16 = false;
  int parserThreads = 1;
  int parserInputHeight = 512;
  int parserInputWidth = 512;
  int warmUpRuns = 1;
  float scoreThreshold = 0.5f;
  float iouThreshold = 0.7f;
};
