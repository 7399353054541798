#pragma once
// SCRFD face detector: letterbox, one inference, anchor decoding over strides 8/16/32 and
// greedy non-maximum suppression.
#include <unordered_map>
#include <vector>

#include "BasicNCNNHandler.h"
#include "FaceRecords.h"

namespace nncv {

class NCNNFaceSCRFD : public BasicNCNNHandler {
 public:
  struct AnchorCentre {
    float cx;
    float cy;
    float stride;
  };
  struct LetterboxParams {
    float ratio = 1.f;  // picture pixels to input pixels
    int dw = 0;         // left padding
    int dh = 0;         // top padding
  };

  NCNNFaceSCRFD(const std::string& paramPath, const std::string& binPath, bool useFp16Storage,
                int numThreads, int inputHeight, int inputWidth);
  ~NCNNFaceSCRFD() override;

  void toInputMat(const cv::Mat& canvas, ncnn::Mat& in) override;
  void loadNet() override;
  using BasicNCNNHandler::warmUp;
  void warmUp(int runs);

  // Appends the kept faces to `out` in descending score order. Calls may run on several
  // threads at once: each has its own extractor, and the detector's own state is only read.
  void detectFaces(const cv::Mat& image, std::vector<FaceRecord>& out, float scoreThreshold,
                   float iouThreshold, unsigned int topK);

  // Exposed for tests: the letterbox of a picture into the input canvas.
  cv::Mat letterbox(const cv::Mat& image, LetterboxParams& params) const;
  bool hasKeyPoints() const { return useKeyPoints; }
  int outputCount() const { return numOutputs; }

  // Overlap of two boxes as the suppression measures it (both edges counted).
  static float intersectionOverUnion(const FaceBox& a, const FaceBox& b);
  // Greedy suppression of score-sorted proposals, appending at most topK to `out`.
  static void suppress(const std::vector<FaceRecord>& sorted, std::vector<FaceRecord>& out,
                       float iouThreshold, unsigned int topK);

 private:
  void readOutputLayout();
  void buildAnchorCentres();
  void generateProposals(ncnn::Extractor& ex, const LetterboxParams& params, float width,
                         float height, float scoreThreshold, std::vector<FaceRecord>& proposals);
  void decodeStride(const ncnn::Mat& scores, const ncnn::Mat& boxes, const ncnn::Mat* keyPoints,
                    int stride, const LetterboxParams& params, float width, float height,
                    float scoreThreshold, std::vector<FaceRecord>& proposals) const;

  int inputHeight;
  int inputWidth;
  const float meanValues[3] = {127.5f, 127.5f, 127.5f};
  const float normValues[3] = {1.f / 128.f, 1.f / 128.f, 1.f / 128.f};
  int numOutputs = 1;
  bool useKeyPoints = false;
  int numAnchors = 2;
  std::vector<int> strides = {8, 16, 32};
  std::unordered_map<int, std::vector<AnchorCentre>> anchorCentres;  // read-only after construction
};

}  // namespace nncv
