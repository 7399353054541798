#pragma once
// Owner of one ncnn network: loading, blank warm-up runs and a debug listing of blob shapes.
#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace ncnn {
class Extractor;
class Mat;
class Net;
}  // namespace ncnn

namespace nncv {

class BasicNCNNHandler {
 public:
  // The handler keeps its own copies of the paths: the owner may rewrite or free its strings.
  BasicNCNNHandler(const std::string& paramPath, const std::string& binPath, bool useFp16Storage,
                   int numThreads);
  virtual ~BasicNCNNHandler();
  BasicNCNNHandler(const BasicNCNNHandler&) = delete;
  BasicNCNNHandler& operator=(const BasicNCNNHandler&) = delete;

  // Converts a prepared BGR picture into the network input.
  virtual void toInputMat(const cv::Mat& prepared, ncnn::Mat& in) = 0;
  // Creates and loads the net; throws std::runtime_error on failure.
  virtual void loadNet();
  // Debug listing of the input and output blob shapes on standard output.
  virtual void printBlobShapes() const;
  // `runs` inferences on a blank input of the given shape.
  virtual void warmUp(int height, int width, int channels, int runs);

 protected:
  // The base loadNet; a failure is reported as `handlerText` + its text on standard error and
  // rethrown with that text.
  void loadNetReporting(const char* handlerText);

  std::unique_ptr<ncnn::Net> net;
  const std::string logId;
  const std::string paramPath;
  const std::string binPath;
  const bool useFp16Storage;
  const int numThreads;
};

}  // namespace nncv
