#pragma once
// One way of running a landmark model: points and scores for one box of one picture.
#include <opencv2/core.hpp>

#include <memory>
#include <vector>

#include "Descriptor.h"

namespace pelmar::pose {

struct Box {
  float left, top, right, bottom;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // `image` is CV_8UC3/CV_32FC3 BGR, CV_8UC1/CV_32FC1 gray or CV_8UC4/CV_32FC4 BGRA.
  virtual void apply(const cv::Mat& image, const Box& box, std::vector<cv::Point2f>& points,
                     std::vector<float>& scores) const = 0;
};

// Loads the backend the descriptor names; throws StatusError.
std::shared_ptr<const Backend> loadBackend(const Descriptor& descriptor);

std::shared_ptr<const Backend> loadSimccBackend(const Descriptor& descriptor);
std::shared_ptr<const Backend> loadShapePredictorBackend(const Descriptor& descriptor);
std::shared_ptr<const Backend> loadRegressionBackend(const Descriptor& descriptor);

// The picture as three-channel BGR of its own depth; shares the pixels when already BGR.
cv::Mat asBgr(const cv::Mat& image);

}  // namespace pelmar::pose
