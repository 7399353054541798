// GroupNorm: normalises each group of channels to zero mean and unit variance, then applies a
// per-channel scale and shift.
#include "common.h"

namespace ncnn {

// Rewrites the blob in place, one parallel task per group: one pass sums the values, a second sums
// squared deviations from the mean, and a third applies normalisation and affine step together as
// one scale and shift. load_param must run before load_model, which sizes its arrays from
// channels_.
class GroupNorm : public Layer {
 public:
  GroupNorm() {
    one_blob_only = true;
    support_inplace = true;
  }

  int load_param(const ParamDict& pd) override {
    group_ = pd.get(0, 1);
    channels_ = pd.get(1, 0);
    eps_ = pd.get(2, 0.001f);
    affine_ = pd.get(3, 1);
    // Groups must divide the channels exactly, or cg in forward_inplace would leave trailing
    // channels untouched.
    return group_ > 0 && channels_ > 0 && channels_ % group_ == 0 ? 0 : -1;
  }

  int load_model(const ModelBin& mb) override {
    if (!affine_) return 0;
    gamma_ = mb.load(channels_, 1);
    beta_ = mb.load(channels_, 1);
    return gamma_.empty() || beta_.empty() ? -100 : 0;
  }

  int forward_inplace(Mat& m, const Option& opt) const override {
    // 1-D: one value per channel; 2-D: one row per channel; 3-D/4-D: one plane per channel.
    const int channels = m.dims == 1 ? m.w : (m.dims == 2 ? m.h : m.c);
    if (channels != channels_) return -1;
    const size_t n = m.dims == 1 ? 1 : (m.dims == 2 ? size_t(m.w) : plane_size(m));
    auto ptr = [&](int q) -> float* {
      float* base = static_cast<float*>(m.data);
      // From 3-D on, channels start cstep floats apart, which can exceed n; smaller blobs are
      // contiguous.
      return m.dims >= 3 ? base + m.cstep * q : base + n * q;
    };
    const int cg = channels_ / group_;
    parallel_for(group_, opt, [&](int g) {
      double sum = 0.0;
      for (int q = g * cg; q < (g + 1) * cg; q++) sum += sum_of(ptr(q), n);
      const double count = double(n) * cg;
      const float mean = float(sum / count);
      double sq = 0.0;
      for (int q = g * cg; q < (g + 1) * cg; q++) sq += squared_deviation(ptr(q), n, mean);
      // A positive eps_ inside the root keeps inv finite for a constant group, where sq is 0.
      const float inv = float(1.0 / std::sqrt(sq / count + eps_));
      for (int q = g * cg; q < (g + 1) * cg; q++) {
        // Expands (x - mean) * inv * gamma + beta: mean 2, inv 0.5, gamma 4, beta 1 give a = 2, b
        // = -3.
        const float a = affine_ ? gamma_[q] * inv : inv;
        const float b = affine_ ? beta_[q] - mean * a : -mean * a;
        scale_shift(ptr(q), n, a, b);
      }
    });
    return 0;
  }

 private:
  int group_ = 1, channels_ = 0, affine_ = 1;
  float eps_ = 0.001f;
  Mat gamma_, beta_;
};

DEFINE_LAYER_CREATOR(GroupNorm)

}  // namespace ncnn
