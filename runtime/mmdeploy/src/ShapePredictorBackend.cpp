// dlib shape predictor with a point map: each output point is an affine combination of the
// predictor's parts, so the model's own point set can be laid over a predictor trained on
// another one.
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

#include "Backend.h"
#include "Status.h"

namespace pelmar::pose {
namespace {

struct MappedPoint {
  float score;
  std::vector<std::pair<unsigned long, float>> terms;  // part index, weight
};

std::vector<MappedPoint> readPointMap(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw StatusError(MMDEPLOY_E_FILE_NOT_EXIST, "cannot open " + file);
  std::vector<MappedPoint> map;
  std::string line;
  int lineNo = 0;
  const auto bad = [&](const std::string& what) {
    throw StatusError(MMDEPLOY_E_INVALID_ARG,
                      file + " line " + std::to_string(lineNo) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string token;
    if (!(fields >> token)) continue;
    MappedPoint p;
    char* end = nullptr;
    p.score = std::strtof(token.c_str(), &end);
    if (*end != '\0' || !std::isfinite(p.score)) bad("the score '" + token + "' is not a number");
    double sum = 0;
    while (fields >> token) {
      const auto colon = token.find(':');
      if (colon == std::string::npos) bad("'" + token + "' is not part:weight");
      const unsigned long part = std::strtoul(token.c_str(), &end, 10);
      if (end != token.c_str() + colon) bad("'" + token + "' has no part index");
      const float weight = std::strtof(token.c_str() + colon + 1, &end);
      if (*end != '\0' || !std::isfinite(weight)) bad("'" + token + "' has no weight");
      p.terms.emplace_back(part, weight);
      sum += weight;
    }
    // Weights summing to one keep the map independent of the face's position and size.
    if (p.terms.empty() || std::abs(sum - 1.0) > 1e-4) bad("the weights must sum to 1");
    map.push_back(std::move(p));
  }
  if (map.empty()) throw StatusError(MMDEPLOY_E_INVALID_ARG, file + " maps no point");
  return map;
}

class ShapePredictorBackend : public Backend {
 public:
  explicit ShapePredictorBackend(const Descriptor& d)
      : map_(readPointMap(d.path("point_map"))),
        boxAdjust_(d.numbers("box_adjust", {0.f, 0.f, 0.f, 0.f})) {
    const std::string file = d.path("predictor");
    if (!std::ifstream(file)) throw StatusError(MMDEPLOY_E_FILE_NOT_EXIST, "cannot open " + file);
    try {
      dlib::deserialize(file) >> predictor_;
    } catch (const std::exception& e) {
      throw StatusError(MMDEPLOY_E_FAIL, "cannot read shape predictor " + file + ": " + e.what());
    }
    for (const MappedPoint& p : map_) {
      for (const auto& term : p.terms) {
        if (term.first >= predictor_.num_parts()) {
          throw StatusError(MMDEPLOY_E_INVALID_ARG,
                            "the point map uses part " + std::to_string(term.first) +
                                " of a predictor with " + std::to_string(predictor_.num_parts()));
        }
      }
    }
  }

  void apply(const cv::Mat& image, const Box& box, std::vector<cv::Point2f>& points,
             std::vector<float>& scores) const override {
    // The predictor was trained on tighter boxes than a face detector's: adjust by fractions of
    // the box size.
    const float bw = std::max(box.right - box.left, 1.f);
    const float bh = std::max(box.bottom - box.top, 1.f);
    const float left = box.left + boxAdjust_[0] * bw;
    const float top = box.top + boxAdjust_[1] * bh;
    const float right = std::max(box.right + boxAdjust_[2] * bw, left + 1.f);
    const float bottom = std::max(box.bottom + boxAdjust_[3] * bh, top + 1.f);

    // The predictor samples pixels near the box only: convert a margin around it to grey.
    const float mw = (right - left) * 0.5f;
    const float mh = (bottom - top) * 0.5f;
    const cv::Rect whole(0, 0, image.cols, image.rows);
    const cv::Rect roi =
        cv::Rect(cv::Point(int(std::floor(left - mw)), int(std::floor(top - mh))),
                 cv::Point(int(std::ceil(right + mw)) + 1, int(std::ceil(bottom + mh)) + 1)) &
        whole;
    dlib::array2d<unsigned char> grey;
    if (roi.area() > 0) {
      cv::Mat part = image(roi);
      cv::Mat g;
      if (part.channels() == 1) {
        g = part;
      } else {
        cv::cvtColor(part, g, part.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
      }
      if (g.depth() != CV_8U) g.convertTo(g, CV_8U);
      grey.set_size(g.rows, g.cols);
      for (int y = 0; y < g.rows; ++y) {
        std::copy(g.ptr<unsigned char>(y), g.ptr<unsigned char>(y) + g.cols, &grey[y][0]);
      }
    }
    const dlib::rectangle rect(std::lround(left - roi.x), std::lround(top - roi.y),
                               std::lround(right - roi.x), std::lround(bottom - roi.y));
    const dlib::full_object_detection shape = predictor_(grey, rect);

    points.resize(map_.size());
    scores.resize(map_.size());
    for (size_t k = 0; k < map_.size(); ++k) {
      double x = 0, y = 0;
      for (const auto& term : map_[k].terms) {
        const dlib::point& p = shape.part(term.first);
        x += double(term.second) * double(p.x());
        y += double(term.second) * double(p.y());
      }
      points[k] = cv::Point2f(float(x + roi.x), float(y + roi.y));
      scores[k] = map_[k].score;
    }
  }

 private:
  std::vector<MappedPoint> map_;
  std::vector<float> boxAdjust_;
  dlib::shape_predictor predictor_;
};

}  // namespace

std::shared_ptr<const Backend> loadShapePredictorBackend(const Descriptor& descriptor) {
  return std::make_shared<ShapePredictorBackend>(descriptor);
}

}  // namespace pelmar::pose
