// HardSigmoid: clamp(x * alpha + beta, 0, 1).
#include "elementwise.h"

namespace ncnn {

// Holds the two parameters and hands each run of floats to hard_sigmoid_rows, which overwrites it.
class HardSigmoid : public ElementwiseLayer<HardSigmoid> {
 public:
  int load_param(const ParamDict& pd) override {
    // With the defaults, outputs reach 0 at x = -2.5 and 1 at x = 2.5.
    alpha_ = pd.get(0, 0.2f);
    beta_ = pd.get(1, 0.5f);
    return 0;
  }
  void rows(float* p, size_t n) const { hard_sigmoid_rows(p, n, alpha_, beta_); }

 private:
  float alpha_ = 0.2f, beta_ = 0.5f;
};

DEFINE_LAYER_CREATOR(HardSigmoid)

}  // namespace ncnn
