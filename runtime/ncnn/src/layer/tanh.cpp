// TanH: tanh(x).
#include "elementwise.h"

namespace ncnn {

class TanH : public ElementwiseLayer<TanH> {
 public:
  float op(float x) const { return std::tanh(x); }
};

DEFINE_LAYER_CREATOR(TanH)

}  // namespace ncnn
