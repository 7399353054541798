// BatchNorm: (x - mean) / sqrt(var + eps) * slope + bias per channel, folded into one
// multiply-add when the weights load.
#include "common.h"

namespace ncnn {

class BatchNorm : public Layer {
 public:
  BatchNorm() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    channels_ = pd.get(0, 0);
    eps_ = pd.get(1, 0.f);
    return channels_ > 0 && channels_ <= (1 << 24) ? 0 : -1;
  }
  int load_model(const ModelBin& mb) override {
    // The four arrays are taken from the model in the order slope, mean, var, bias; reordering
    // these loads would mix up the weights.
    Mat slope = mb.load(channels_, 1), mean = mb.load(channels_, 1);
    Mat var = mb.load(channels_, 1), bias = mb.load(channels_, 1);
    if (slope.empty() || mean.empty() || var.empty() || bias.empty()) return -100;
    a_.create(channels_);
    b_.create(channels_);
    for (int i = 0; i < channels_; i++) {
      const float sq = std::sqrt(var[i] + eps_);
      // A zero deviation gives a factor of 0 instead of a division by zero, so that channel's
      // output is its bias.
      a_[i] = sq == 0.f ? 0.f : slope[i] / sq;
      // Slope 2, mean 3, var 4, eps 0 and bias 1 give a = 1 and b = -2, so x = 5 becomes 3.
      b_[i] = bias[i] - mean[i] * a_[i];
    }
    return 0;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    // A larger unit count would index past the ends of a_ and b_.
    if (unit_count(m) != channels_) return -1;
    for_each_unit(m, opt, [&](int u, float* p, size_t n) { scale_shift(p, n, a_[u], b_[u]); });
    return 0;
  }

 private:
  int channels_ = 0;
  float eps_ = 0.f;
  Mat a_, b_;
};

DEFINE_LAYER_CREATOR(BatchNorm)

}  // namespace ncnn
