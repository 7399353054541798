// Coordinate-regression landmark network in ncnn format (PFLD style): an axis-aligned square
// around the face is resized to the input, the network returns each point's x and y as
// fractions of that square, and the square is then re-cut around the predicted points, since
// such networks were trained on crops taken from the points rather than from a detector's box.
#include <algorithm>
#include <cmath>

#include "Backend.h"
#include "NetworkInput.h"
#include "PointMap.h"
#include "Status.h"

namespace pelmar::pose {
namespace {

struct Square {
  double left, top, side;
};

// `scale` times the larger side of the rectangle, centred on it; at least one pixel.
Square squareAround(double left, double top, double right, double bottom, double scale) {
  const double side = std::max(std::max(right - left, bottom - top) * scale, 1.0);
  return {(left + right - side) * 0.5, (top + bottom - side) * 0.5, side};
}

class RegressionBackend : public Backend {
 public:
  explicit RegressionBackend(const Descriptor& d)
      : inputBlob_(d.text("input_blob", "input")),
        outputBlob_(d.text("output_blob", "output")),
        width_(d.integer("input_width", 112, 8, 4096)),
        height_(d.integer("input_height", 112, 8, 4096)),
        threads_(d.integer("threads", 1, 1, 64)),
        boxScale_(d.number("box_scale", 1.2f)),
        refinePasses_(d.integer("refine_passes", 2, 0, 16)),
        refineScale_(d.number("refine_scale", 1.2f)),
        pixels_(readPixelNorm(d, "bgr", {0.f, 0.f, 0.f}, {255.f, 255.f, 255.f})) {
    if (boxScale_ <= 0.f || refineScale_ <= 0.f) {
      throw StatusError(MMDEPLOY_E_INVALID_ARG, "'box_scale' and 'refine_scale' must be positive");
    }
    if (d.has("point_map")) map_ = readPointMap(d.path("point_map"));
    loadNetwork(d, net_);
  }

  void apply(const cv::Mat& image, const Box& box, std::vector<cv::Point2f>& points,
             std::vector<float>& scores) const override {
    const cv::Mat bgr = asBgr(image);
    Square square = squareAround(box.left, box.top, box.right, box.bottom, boxScale_);
    std::vector<cv::Point2d> raw = run(bgr, square);
    for (int pass = 0; pass < refinePasses_; ++pass) {
      double l = raw[0].x, t = raw[0].y, r = raw[0].x, b = raw[0].y;
      for (const cv::Point2d& p : raw) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
      }
      square = squareAround(l, t, r, b, refineScale_);
      raw = run(bgr, square);
    }

    if (map_.empty()) {
      points.assign(raw.begin(), raw.end());
      scores.assign(raw.size(), 1.f);
      return;
    }
    checkPointMap(map_, raw.size(), "a network");
    applyPointMap(map_, raw, points, scores);
  }

 private:
  // The network's points in picture pixels for one square crop.
  std::vector<cv::Point2d> run(const cv::Mat& bgr, const Square& s) const {
    // Input pixel (i, j) samples the picture at (left + i / scale, top + j / scale), as the
    // network was trained; zero outside the picture.
    const double sx = width_ / s.side, sy = height_ / s.side;
    const cv::Matx23d toInput(sx, 0, -s.left * sx, 0, sy, -s.top * sy);
    ncnn::Extractor ex =
        runOnCrop(net_, threads_, inputBlob_, bgr, toInput, cv::Size(width_, height_), pixels_);
    ncnn::Mat out;
    if (ex.extract(outputBlob_.c_str(), out) != 0 || out.empty()) {
      throw StatusError(MMDEPLOY_E_FAIL, "the network failed to compute '" + outputBlob_ + "'");
    }
    const size_t values = size_t(out.w) * size_t(out.h) * size_t(out.d) * size_t(out.c);
    if (out.elemsize != 4 || values < 2 || values % 2 != 0) {
      throw StatusError(MMDEPLOY_E_FAIL, "'" + outputBlob_ + "' is not a list of x, y pairs");
    }
    const ncnn::Mat flat = out.reshape(int(values));
    const float* v = flat;
    std::vector<cv::Point2d> points(values / 2);
    for (size_t k = 0; k < points.size(); ++k) {
      points[k] = {s.left + double(v[2 * k]) * s.side, s.top + double(v[2 * k + 1]) * s.side};
    }
    return points;
  }

  ncnn::Net net_;
  std::string inputBlob_;
  std::string outputBlob_;
  int width_;
  int height_;
  int threads_;
  float boxScale_;
  int refinePasses_;
  float refineScale_;
  PixelNorm pixels_;
  std::vector<MappedPoint> map_;  // empty: the network's own points, each scored 1
};

}  // namespace

std::shared_ptr<const Backend> loadRegressionBackend(const Descriptor& descriptor) {
  return std::make_shared<RegressionBackend>(descriptor);
}

}  // namespace pelmar::pose
