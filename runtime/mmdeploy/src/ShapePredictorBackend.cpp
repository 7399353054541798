// dlib shape predictor with a point map: each output point is an affine combination of the
// predictor's parts, so the model's own point set can be laid over a predictor trained on
// another one.
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>

#include "Backend.h"
#include "PointMap.h"
#include "Status.h"

namespace pelmar::pose {
namespace {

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
    checkPointMap(map_, predictor_.num_parts(), "a predictor");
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

    std::vector<cv::Point2d> parts(shape.num_parts());
    for (unsigned long i = 0; i < shape.num_parts(); ++i) {
      parts[i] = cv::Point2d(double(shape.part(i).x()), double(shape.part(i).y()));
    }
    // Mapped in the margin's own coordinates, so that weights summing to 1 only within the
    // map's precision cannot move a point by a share of the offset.
    applyPointMap(map_, parts, points, scores);
    for (cv::Point2f& p : points) p += cv::Point2f(float(roi.x), float(roi.y));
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
