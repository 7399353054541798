// TanH: tanh(x).
#include "elementwise.h"

namespace ncnn {

class TanH : public ElementwiseLayer<TanH> {
 public:
  void rows(float* p, size_t n) const {
    for (size_t i = 0; i < n; i++) p[i] = std::tanh(p[i]);
  }
};

DEFINE_LAYER_CREATOR(TanH)

}  // namespace ncnn
