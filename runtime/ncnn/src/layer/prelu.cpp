// PReLU: negative values times a learned slope, one per channel (or one for all).
#include "elementwise.h"

namespace ncnn {

class PReLU : public Layer {
 public:
  PReLU() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    num_slope_ = pd.get(0, 0);
    return num_slope_ > 0 && num_slope_ <= (1 << 24) ? 0 : -1;
  }
  int load_model(const ModelBin& mb) override {
    slope_ = mb.load(num_slope_, 1);
    return slope_.empty() ? -100 : 0;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    if (num_slope_ > 1 && unit_count(m) != num_slope_) return -1;
    for_each_unit(m, opt, [&](int u, float* p, size_t n) {
      leaky_relu_rows(p, n, slope_[num_slope_ > 1 ? u : 0]);
    });
    return 0;
  }

 private:
  int num_slope_ = 0;
  Mat slope_;
};

DEFINE_LAYER_CREATOR(PReLU)

}  // namespace ncnn
