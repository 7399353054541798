// Softmax along one axis (numerically stable: the maximum is subtracted first).
#include <cfloat>

#include "common.h"

namespace ncnn {

class Softmax : public Layer {
 public:
  Softmax() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    axis_ = pd.get(0, 0);
    return 0;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    const std::vector<int> shape = outer_shape(m);
    const int dims = int(shape.size());
    const int axis = axis_ < 0 ? axis_ + dims : axis_;
    if (axis < 0 || axis >= dims) return -1;
    if (dims >= 3 && axis == 0) {
      // Across channels, pixel by pixel, each thread over a run of pixels of its own (one run,
      // the whole plane, at one thread). Each pixel's arithmetic is the same in any run.
      const size_t n = plane_size(m);
      const int runs = int(std::min<size_t>(size_t(std::max(1, opt.num_threads)), n / 64 + 1));
      parallel_for(runs, opt, [&](int r) {
        const size_t i0 = n * size_t(r) / size_t(runs) / 16 * 16;
        const size_t i1 = r + 1 == runs ? n : n * size_t(r + 1) / size_t(runs) / 16 * 16;
        const size_t len = i1 - i0;
        std::vector<float> mx(len, -FLT_MAX), sum(len, 0.f);
        for (int q = 0; q < m.c; q++) {
          const float* p = channel_ptr(m, q) + i0;
          for (size_t i = 0; i < len; i++) mx[i] = std::max(mx[i], p[i]);
        }
        for (int q = 0; q < m.c; q++) {
          float* p = channel_ptr(m, q) + i0;
          for (size_t i = 0; i < len; i++) {
            p[i] = std::exp(p[i] - mx[i]);
            sum[i] += p[i];
          }
        }
        for (int q = 0; q < m.c; q++) {
          float* p = channel_ptr(m, q) + i0;
          for (size_t i = 0; i < len; i++) p[i] /= sum[i];
        }
      });
      return 0;
    }
    // Inside each channel plane: outer x axis x inner.
    const int first = dims >= 3 ? 1 : 0;
    size_t outer = 1, inner = 1;
    for (int k = first; k < axis; k++) outer *= size_t(shape[k]);
    for (int k = axis + 1; k < dims; k++) inner *= size_t(shape[k]);
    const size_t len = size_t(shape[axis]);
    for_each_channel(m, opt, [&](float* p, size_t) {
      for (size_t o = 0; o < outer; o++) {
        for (size_t in = 0; in < inner; in++) {
          float* v = p + o * len * inner + in;
          float mx = -FLT_MAX;
          for (size_t i = 0; i < len; i++) mx = std::max(mx, v[i * inner]);
          float sum = 0.f;
          for (size_t i = 0; i < len; i++) {
            v[i * inner] = std::exp(v[i * inner] - mx);
            sum += v[i * inner];
          }
          for (size_t i = 0; i < len; i++) v[i * inner] /= sum;
        }
      }
    });
    return 0;
  }

 private:
  int axis_ = 0;
};

DEFINE_LAYER_CREATOR(Softmax)

}  // namespace ncnn
