#pragma once
// The three face models of one picture analysis: detector, landmark model and face parser,
// with their model paths and run settings.
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

  // The largest face of a picture whose mask is asked for next, found now on the calling
  // thread, so that it can be found while another thread makes any other call on the set (but
  // init, or the set's end): getSegMaskNcnn of the same pixels takes it instead of finding the
  // face again. Nothing is kept of a picture without a face (the mask's call finds that out
  // again, and logs it). The runtime's blobs of these runs go back with the next call.
  void findFaceAhead(const cv::Mat& image);

  // A mask is about to be asked for. Every call gives the runtime's freed blobs back to the
  // system at its end, so the next parser forward pays for fresh pages; this makes the blocks
  // the last mask's analysis gave back anew on threads of the set's own, while the caller goes
  // on, and getSegMaskNcnn writes those not yet begun itself and waits for the rest before its
  // forward. Whatever call comes next gives them back at its end again (any other call without
  // writing those not yet begun). Does nothing while such blocks are being made or are unused.
  void prepareSegMask();

 private:
  bool largestFaceRecords(const cv::Mat& image, std::vector<FaceRecord>& results);
  // The detector and the landmark model on one picture; touches nothing of the set but them.
  bool findLargestFace(const cv::Mat& image, std::vector<FaceRecord>& results, bool logMiss);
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
  // The runtime's idle blocks given back to the system (after the reserve, if one was made);
  // `remember` keeps their sizes for the next prepareSegMask.
  void giveRuntimeMemoryBack(bool remember);
  // The blocks made ahead of a mask, each written (`write`) or left as it is, once the threads
  // making them have ended; the caller takes its share of those not yet begun.
  void waitForReserve(bool write);
  struct Reserve;
  friend struct RuntimeMemoryGivenBack;

  std::unique_ptr<nncv::NCNNFaceSCRFD> detector;
  std::unique_ptr<MMRTMFaceLandmark> landmarker;
  std::unique_ptr<nncv::NCNNFace12PPliteSeg> parser;

  // The largest face's records of the last picture analysed (one analysis asks for the
  // landmarks, then for the mask of the same picture): reused while the content is the same.
  bool haveLast = false;
  PictureKey lastKey;
  std::vector<FaceRecord> lastRecords;
  // What findFaceAhead found, taken by the next call on the same pixels.
  std::mutex aheadMutex;
  bool haveAhead = false;
  PictureKey aheadKey;
  std::vector<FaceRecord> aheadRecords;

  // The sizes of the blocks given back after the warm-ups or a mask made without them, the
  // blocks being made anew and the threads that make them (until a call waits for them).
  std::vector<size_t> analysisBlocks;
  std::shared_ptr<Reserve> reserveBlocks;
  std::vector<std::thread> reserve;
  // Blocks were made since the last give-back: what goes back then is no measure of what a
  // forward needs (blocks made but not taken would be counted, and made again, every time).
  bool reserved = false;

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
