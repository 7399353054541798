// Flatten: all elements as one vector.
#include "common.h"

namespace ncnn {

class Flatten : public Layer {
 public:
  Flatten() { one_blob_only = true; }
  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    top = bottom.reshape(bottom.w * bottom.h * bottom.d * bottom.c, opt.blob_allocator);
    return top.empty() ? -100 : 0;
  }
};

DEFINE_LAYER_CREATOR(Flatten)

}  // namespace ncnn
