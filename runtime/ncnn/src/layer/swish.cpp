// Swish (SiLU): x * sigmoid(x).
#include "common.h"

namespace ncnn {

// Overwrites the blob channel by channel through swish_inplace; the layer keeps no state, so only
// the input matters.
class Swish : public Layer {
 public:
  Swish() {
    one_blob_only = true;
    support_inplace = true;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    for_each_channel(m, opt, [](float* p, size_t n) { swish_inplace(p, n); });
    return 0;
  }
};

DEFINE_LAYER_CREATOR(Swish)

}  // namespace ncnn
