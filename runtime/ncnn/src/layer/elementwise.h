#pragma once
// Layers that map every element on its own, in place, and the loops they share with the
// activations other layers apply. The loops are written without a branch per element (selects
// the compiler turns into blends, min and max) so that both builds of NCNN_SIMD_CLONES
// vectorise them; each gives exactly what the plain per-element form gives.
#include "common.h"

namespace ncnn {

// max(x, 0): NaN and -0 kept.
void relu_rows(float* p, size_t n);
// x < 0 ? x * slope : x.
void leaky_relu_rows(float* p, size_t n, float slope);
// min(max(x, lo), hi): NaN kept.
void clip_rows(float* p, size_t n, float lo, float hi);
// min(max(x * a + b, 0), 1), and x times it.
void hard_sigmoid_rows(float* p, size_t n, float a, float b);
void hard_swish_rows(float* p, size_t n, float a, float b);
// The fused hard swish: with v = x * a + b, 0 where v <= 0, x where v >= 1, else x * v.
void hard_swish_fused_rows(float* p, size_t n, float a, float b);
// 1 / (1 + fast_exp(-x)) and x / (1 + fast_exp(-x)), bit for bit as fast_exp gives them.
void logistic_rows(float* p, size_t n);
void swish_rows(float* p, size_t n);
// tanh(x) and x * tanh(log(1 + exp(x))) (mish), to a few ulp of the C library's.
void tanh_rows(float* p, size_t n);
void mish_rows(float* p, size_t n);
// x * s.
void scale_rows(float* p, size_t n, float s);
// UnaryOp's operation op over n floats; false for the logarithms and trigonometry, which
// come from the C library's vector forms (vector_libm.h).
bool unary_rows(int op, float* p, size_t n);

template <typename Derived>
class ElementwiseLayer : public Layer {
 public:
  ElementwiseLayer() {
    one_blob_only = true;
    support_inplace = true;
  }
  // Derived::rows(p, n) maps n floats in place.
  int forward_inplace(Mat& m, const Option& opt) const override {
    const Derived& self = static_cast<const Derived&>(*this);
    for_each_channel(m, opt, [&](float* p, size_t n) { self.rows(p, n); });
    return 0;
  }
};

}  // namespace ncnn
