// ReLU: max(x, 0), or x * slope for negative x when a slope is given.
#include "common.h"

namespace ncnn {

class ReLU : public Layer {
 public:
  ReLU() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    act_.type = 2;
    act_.p0 = pd.get(0, 0.f);
    return 0;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    for_each_channel(m, opt, [&](float* p, size_t n) { act_.apply(p, n); });
    return 0;
  }

 private:
  Activation act_;
};

DEFINE_LAYER_CREATOR(ReLU)

}  // namespace ncnn
