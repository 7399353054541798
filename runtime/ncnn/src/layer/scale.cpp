// Scale: x * scale (+ bias) per channel; the scale may come as a second input blob.
#include "common.h"

namespace ncnn {

// Multiplies each unit of a blob by its own factor and adds an optional bias, in place. Both
// forward_inplace overloads end in apply, one with the loaded scale_ and the other with the second
// blob flattened to a vector.
class Scale : public Layer {
 public:
  Scale() { support_inplace = true; }
  int load_param(const ParamDict& pd) override {
    size_ = pd.get(0, 0);
    bias_term_ = pd.get(1, 0);
    // A size of -233 means the factors arrive at run time, so the layer must then take two blobs.
    one_blob_only = size_ != -233;
    return size_ == -233 || (size_ > 0 && size_ <= (1 << 24)) ? 0 : -1;
  }
  int load_model(const ModelBin& mb) override {
    if (size_ != -233) {
      scale_ = mb.load(size_, 1);
      if (scale_.empty()) return -100;
    }
    if (bias_term_) {
      bias_ = mb.load(size_ == -233 ? 0 : size_, 1);
      if (size_ != -233 && bias_.empty()) return -100;
    }
    return 0;
  }
  int forward_inplace(Mat& m, const Option& opt) const override { return apply(m, scale_, opt); }
  int forward_inplace(std::vector<Mat>& blobs, const Option& opt) const override {
    if (blobs.size() != 2) return -1;
    const Mat& s = blobs[1];
    // Only the element count has to match, so the factors may come in any shape.
    if (size_t(s.w) * s.h * s.d * s.c != size_t(unit_count(blobs[0]))) return -1;
    return apply(blobs[0], s.reshape(unit_count(blobs[0])), opt);
  }

 private:
  int apply(Mat& m, const Mat& scale, const Option& opt) const {
    if (scale.w != unit_count(m)) return -1;
    // Without a bias of matching length the shift is 0. A factor of 2 with bias 1 turns 3 into 7.
    const bool bias = bias_term_ && !bias_.empty() && bias_.w == scale.w;
    for_each_unit(m, opt, [&](int u, float* p, size_t n) {
      scale_shift(p, n, scale[u], bias ? bias_[u] : 0.f);
    });
    return 0;
  }

  int size_ = 0, bias_term_ = 0;
  Mat scale_, bias_;
};

DEFINE_LAYER_CREATOR(Scale)

}  // namespace ncnn
