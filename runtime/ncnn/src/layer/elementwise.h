#pragma once
// Layers that map every element on its own, in place.
#include "common.h"

namespace ncnn {

template <typename Derived>
class ElementwiseLayer : public Layer {
 public:
  ElementwiseLayer() {
    one_blob_only = true;
    support_inplace = true;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    const Derived& self = static_cast<const Derived&>(*this);
    for_each_channel(m, opt, [&](float* p, size_t n) {
      for (size_t i = 0; i < n; i++) p[i] = self.op(p[i]);
    });
    return 0;
  }
};

}  // namespace ncnn
