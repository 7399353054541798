// SimCC landmark network in ncnn format, run top-down: the padded box is warped to the network
// input, and each point's x and y are the argmax of its two coordinate classifications.
#include <algorithm>

#include "Backend.h"
#include "NetworkInput.h"
#include "Status.h"

namespace pelmar::pose {
namespace {

// The constructor reads and checks all settings once; apply() is const and keeps its working
// values in locals, so a call leaves no state behind for the next one.
class SimccBackend : public Backend {
 public:
  explicit SimccBackend(const Descriptor& d)
      : inputBlob_(d.text("input_blob", "input")),
        xBlob_(d.text("simcc_x_blob", "simcc_x")),
        yBlob_(d.text("simcc_y_blob", "simcc_y")),
        width_(d.integer("input_width", 256, 8, 4096)),
        height_(d.integer("input_height", 256, 8, 4096)),
        threads_(d.integer("threads", 1, 1, 64)),
        splitRatio_(d.number("split_ratio", 2.f)),
        padding_(d.number("padding", 1.25f)),
        pixels_(readPixelNorm(d, "rgb", {123.675f, 116.28f, 103.53f}, {58.395f, 57.12f, 57.375f})) {
    // apply() divides by split_ratio, and a zero padding would make the crop width and height
    // zero, which sx and sy divide by.
    if (splitRatio_ <= 0.f || padding_ <= 0.f) {
      throw StatusError(MMDEPLOY_E_INVALID_ARG, "'split_ratio' and 'padding' must be positive");
    }
    loadNetwork(d, net_);
  }

  void apply(const cv::Mat& image, const Box& box, std::vector<cv::Point2f>& points,
             std::vector<float>& scores) const override {
    // Box to centre and scale, padded and widened to the input's aspect ratio.
    const float cx = (box.left + box.right) * 0.5f;
    const float cy = (box.top + box.bottom) * 0.5f;
    float w = std::max(box.right - box.left, 1.f) * padding_;
    float h = std::max(box.bottom - box.top, 1.f) * padding_;
    const float aspect = float(width_) / float(height_);
    // Only the side that falls short is enlarged, so the whole padded box stays in the crop and sx
    // equals sy, which avoids distortion. With a square input, a padded 100 x 200 box becomes 200
    // x 200.
    if (w > h * aspect) {
      h = w / aspect;
    } else {
      w = h * aspect;
    }
    const float sx = float(width_) / w;
    const float sy = float(height_) / h;
    // Maps the box centre to the middle of the input. With cx = 100, w = 200 and an input 256
    // wide, sx is 1.28 and the shift 128 - 128 = 0, so picture x 0..200 lands on 0..256.
    const cv::Matx23d toInput(sx, 0, width_ * 0.5 - cx * sx, 0, sy, height_ * 0.5 - cy * sy);
    ncnn::Extractor ex = runOnCrop(net_, threads_, inputBlob_, asBgr(image), toInput,
                                   cv::Size(width_, height_), pixels_);
    ncnn::Mat simccX, simccY;
    if (ex.extract(xBlob_.c_str(), simccX) != 0 || ex.extract(yBlob_.c_str(), simccY) != 0) {
      throw StatusError(MMDEPLOY_E_FAIL, "the network failed to compute its SimCC outputs");
    }
    // The loop below takes its row count from simccX and reads both outputs as 4-byte floats, so
    // unequal heights would run past the end of simccY. The widths may differ, as each axis is
    // searched over its own.
    if (simccX.empty() || simccY.empty() || simccX.h != simccY.h || simccX.c != 1 ||
        simccY.c != 1 || simccX.elemsize != 4 || simccY.elemsize != 4) {
      throw StatusError(MMDEPLOY_E_FAIL, "SimCC outputs of unexpected shape");
    }

    const int count = simccX.h;
    points.resize(count);
    scores.resize(count);
    for (int k = 0; k < count; ++k) {
      const float* rx = simccX.row(k);
      const float* ry = simccY.row(k);
      const int ix = int(std::max_element(rx, rx + simccX.w) - rx);
      const int iy = int(std::max_element(ry, ry + simccY.w) - ry);
      // Back from input pixels to picture pixels.
      points[k].x = (float(ix) / splitRatio_) / sx + cx - w * 0.5f;
      // Undoes toInput after turning the bin into input pixels. With split_ratio 2 and sy 1.28,
      // bin 256 is input pixel 128, which is 100 picture pixels below the crop's top edge.
      points[k].y = (float(iy) / splitRatio_) / sy + cy - h * 0.5f;
      // The weaker axis decides: peaks of 0.9 and 0.4 give 0.4. The values are the network's own,
      // with no softmax applied here.
      scores[k] = std::min(rx[ix], ry[iy]);
    }
  }

 private:
  ncnn::Net net_;
  std::string inputBlob_;
  std::string xBlob_;
  std::string yBlob_;
  int width_;
  int height_;
  int threads_;
  float splitRatio_;
  float padding_;
  PixelNorm pixels_;
};

}  // namespace

std::shared_ptr<const Backend> loadSimccBackend(const Descriptor& descriptor) {
  return std::make_shared<SimccBackend>(descriptor);
}

}  // namespace pelmar::pose
