// Dropout: identity at inference, times an optional scale.
#include "elementwise.h"

namespace ncnn {

class Dropout : public ElementwiseLayer<Dropout> {
 public:
  int load_param(const ParamDict& pd) override {
    scale_ = pd.get(0, 1.f);
    return 0;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    // A scale of 1 leaves the blob untouched, with no pass over it.
    if (scale_ == 1.f) return 0;
    return ElementwiseLayer<Dropout>::forward_inplace(m, opt);
  }
  // The base class's forward_inplace calls this through a static_cast, not virtually.
  void rows(float* p, size_t n) const { scale_rows(p, n, scale_); }

 private:
  float scale_ = 1.f;
};

DEFINE_LAYER_CREATOR(Dropout)

}  // namespace ncnn
