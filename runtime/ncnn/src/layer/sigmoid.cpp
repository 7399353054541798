// Sigmoid: 1 / (1 + exp(-x)).
#include "common.h"

namespace ncnn {

// Overwrites the blob channel by channel through sigmoid_inplace; it has no parameters or weights
// of its own to load.
class Sigmoid : public Layer {
 public:
  Sigmoid() {
    one_blob_only = true;
    support_inplace = true;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    for_each_channel(m, opt, [](float* p, size_t n) { sigmoid_inplace(p, n); });
    return 0;
  }
};

DEFINE_LAYER_CREATOR(Sigmoid)

}  // namespace ncnn
