#pragma once
// What the ncnn-backed landmark networks share: loading the network a descriptor names and
// turning a BGR crop into the network's normalised input planes.
#include <ncnn/mat.h>
#include <ncnn/net.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "Descriptor.h"

namespace pelmar::pose {

struct PixelNorm {
  bool rgb = true;  // plane order of the network input; crops are BGR
  float mean[3] = {0.f, 0.f, 0.f};
  float norm[3] = {1.f, 1.f, 1.f};
};

// Keys color_order, mean and std (in the network's plane order) with the given defaults; throws
// StatusError on values that cannot be used.
PixelNorm readPixelNorm(const Descriptor& d, const char* order, const std::vector<float>& mean,
                        const std::vector<float>& stdev);

// Loads the files named by the keys param and bin; throws StatusError.
void loadNetwork(const Descriptor& d, ncnn::Net& net);

// A BGR picture warped onto the network input by `toInput` (bilinear, zero outside the picture),
// normalised ((value - mean) * norm per plane) and fed to `blob` of a fresh extractor; throws
// StatusError when there is no such blob.
ncnn::Extractor runOnCrop(const ncnn::Net& net, int threads, const std::string& blob,
                          const cv::Mat& bgr, const cv::Matx23d& toInput, cv::Size size,
                          const PixelNorm& pixels);

}  // namespace pelmar::pose
