#pragma once
// Layers that can apply the activation of the layer after them while each piece of their
// output is still in cache, instead of that layer making another pass over memory. The
// extractor uses it where the output feeds nothing else and is not itself asked for.
#include <ncnn/layer.h>

namespace ncnn {

class ActivationFusion {
 public:
  virtual ~ActivationFusion() = default;
  // Whether forward_fused can apply this activation (see Activation) on top of the layer's own.
  virtual bool can_fuse(int activation_type) const = 0;
  // forward(), then the activation.
  virtual int forward_fused(const Mat& bottom, Mat& top, int activation_type,
                            const Option& opt) const = 0;
};

}  // namespace ncnn
