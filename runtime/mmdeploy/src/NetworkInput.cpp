/*
 * Prepares and starts ncnn landmark networks. At load time a backend reads its pixel normalisation
 * and loads the network's two files; for each crop, runOnCrop() warps the picture, converts it to
 * normalised float planes and returns an extractor with its input set, from which the caller
 * extracts the output blob.
 */
#include "NetworkInput.h"

#include <opencv2/imgproc.hpp>

#include <fstream>

#include "Status.h"

namespace pelmar::pose {
namespace {

ncnn::Mat toNetworkInput(const cv::Mat& crop, const PixelNorm& pixels) {
  // A crop that is already float is used as it is, sharing its pixels.
  cv::Mat f = crop;
  if (f.depth() != CV_32F) crop.convertTo(f, CV_32F);
  ncnn::Mat in(f.cols, f.rows, 3);
  for (int c = 0; c < 3; ++c) {
    // Crops are interleaved BGR, so for an rgb network plane 0 reads channel 2 (red) and plane 2
    // reads channel 0 (blue).
    const int src = pixels.rgb ? 2 - c : c;
    ncnn::Mat plane = in.channel(c);
    for (int y = 0; y < f.rows; ++y) {
      const float* row = f.ptr<float>(y);
      float* out = plane.row(y);
      for (int x = 0; x < f.cols; ++x) {
        out[x] = (row[x * 3 + src] - pixels.mean[c]) * pixels.norm[c];
      }
    }
  }
  return in;
}

}  // namespace

PixelNorm readPixelNorm(const Descriptor& d, const char* order, const std::vector<float>& mean,
                        const std::vector<float>& stdev) {
  PixelNorm p;
  const std::string colours = d.text("color_order", order);
  if (colours != "rgb" && colours != "bgr") {
    throw StatusError(MMDEPLOY_E_INVALID_ARG, "'color_order' must be rgb or bgr");
  }
  p.rgb = colours == "rgb";
  // Callers must pass three defaults each, since numbers() checks the count against them and the
  // loop reads three.
  const auto m = d.numbers("mean", mean);
  const auto s = d.numbers("std", stdev);
  for (int c = 0; c < 3; ++c) {
    if (s[c] <= 0.f) throw StatusError(MMDEPLOY_E_INVALID_ARG, "'std' must be positive");
    p.mean[c] = m[c];
    // Stored as a reciprocal so that each pixel is multiplied: a std of 255 with mean 0 maps 255
    // to 1.
    p.norm[c] = 1.f / s[c];
  }
  return p;
}

void loadNetwork(const Descriptor& d, ncnn::Net& net) {
  const std::string param = d.path("param");
  const std::string bin = d.path("bin");
  // Checked first so that a missing file reports FILE_NOT_EXIST and not the general FAIL of a
  // failed load.
  for (const std::string& file : {param, bin}) {
    if (!std::ifstream(file)) throw StatusError(MMDEPLOY_E_FILE_NOT_EXIST, "cannot open " + file);
  }
  net.opt.use_vulkan_compute = false;
  // ncnn needs the layer structure from the param file before it can read the weights.
  if (net.load_param(param.c_str()) != 0) {
    throw StatusError(MMDEPLOY_E_FAIL, "cannot load network description " + param);
  }
  if (net.load_model(bin.c_str()) != 0) {
    throw StatusError(MMDEPLOY_E_FAIL, "cannot load network weights " + bin);
  }
}

ncnn::Extractor runOnCrop(const ncnn::Net& net, int threads, const std::string& blob,
                          const cv::Mat& bgr, const cv::Matx23d& toInput, cv::Size size,
                          const PixelNorm& pixels) {
  cv::Mat crop;
  cv::warpAffine(bgr, crop, toInput, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
  ncnn::Extractor ex = net.create_extractor();
  ex.set_num_threads(threads);
  if (ex.input(blob.c_str(), toNetworkInput(crop, pixels)) != 0) {
    throw StatusError(MMDEPLOY_E_FAIL, "the network has no input blob '" + blob + "'");
  }
  return ex;
}

}  // namespace pelmar::pose
