// HardSigmoid: clamp(x * alpha + beta, 0, 1).
#include "elementwise.h"

namespace ncnn {

class HardSigmoid : public ElementwiseLayer<HardSigmoid> {
 public:
  int load_param(const ParamDict& pd) override {
    alpha_ = pd.get(0, 0.2f);
    beta_ = pd.get(1, 0.5f);
    return 0;
  }
  float op(float x) const { return std::min(std::max(x * alpha_ + beta_, 0.f), 1.f); }

 private:
  float alpha_ = 0.2f, beta_ = 0.5f;
};

DEFINE_LAYER_CREATOR(HardSigmoid)

}  // namespace ncnn
