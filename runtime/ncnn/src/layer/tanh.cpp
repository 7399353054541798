// TanH: tanh(x).
#include "elementwise.h"

namespace ncnn {

// Passes itself to ElementwiseLayer as template argument, supplying rows as the kernel.
class TanH : public ElementwiseLayer<TanH> {
 public:
  void rows(float* p, size_t n) const { tanh_rows(p, n); }
};

DEFINE_LAYER_CREATOR(TanH)

}  // namespace ncnn
