// LayerNorm: normalises each run of affine_size elements (a row, or a whole channel) to zero
// mean and unit variance, then applies a per-element scale and shift.
#include "common.h"

namespace ncnn {

// Matches the run length from load_param against the blob's shape, then hands successive runs to
// normalise, which overwrites them in place. Every run gets its own mean and variance. The scales
// and offsets from load_model, read only when affine_ is non-zero, are indexed by position within
// the run, so all runs share them.
class LayerNorm : public Layer {
 public:
  LayerNorm() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    size_ = pd.get(0, 0);
    eps_ = pd.get(1, 0.001f);
    affine_ = pd.get(2, 1);
    return size_ > 0 && size_ <= (1 << 26) ? 0 : -1;
  }
  int load_model(const ModelBin& mb) override {
    if (!affine_) return 0;
    gamma_ = mb.load(size_, 1);
    beta_ = mb.load(size_, 1);
    return gamma_.empty() || beta_.empty() ? -100 : 0;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    const size_t plane = plane_size(m);
    size_t run;
    // The row width is tried first: with w = 4 and h = 3, a size of 4 gives three runs per channel
    // and 12 gives one.
    if (size_t(m.w) == size_t(size_))
      run = size_t(m.w);
    else if (plane == size_t(size_))
      run = plane;
    else
      return -1;
    for_each_channel(m, opt, [&](float* p, size_t n) {
      for (size_t off = 0; off + run <= n; off += run) normalise(p + off, run);
    });
    return 0;
  }

 private:
  void normalise(float* p, size_t n) const {
    const float mean = float(sum_of(p, n) / double(n));
    const float var = float(squared_deviation(p, n, mean) / double(n));
    // A constant run has zero variance; eps_ inside the root keeps the divisor above zero.
    const float inv = 1.f / std::sqrt(var + eps_);
    for (size_t i = 0; i < n; i++) {
      const float v = (p[i] - mean) * inv;
      p[i] = affine_ ? v * gamma_[i] + beta_[i] : v;
    }
  }

  int size_ = 0, affine_ = 1;
  float eps_ = 0.001f;
  Mat gamma_, beta_;
};

DEFINE_LAYER_CREATOR(LayerNorm)

}  // namespace ncnn
