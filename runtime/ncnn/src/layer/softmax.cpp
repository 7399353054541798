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
      // Across channels, pixel by pixel: blocks of pixels whose maxima, sums and values stay in
      // the first-level cache through the three passes, the blocks spread over the threads.
      // Each pixel's arithmetic is the same in any block and on any thread.
      const size_t n = plane_size(m);
      const size_t block = 512;
      parallel_for(int((n + block - 1) / block), opt, [&](int b) {
        const size_t i0 = size_t(b) * block, len = std::min(block, n - i0);
        float mx[block], sum[block];
        for (size_t i = 0; i < len; i++) {
          mx[i] = -FLT_MAX;
          sum[i] = 0.f;
        }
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
