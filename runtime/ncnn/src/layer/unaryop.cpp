// UnaryOp: abs, neg, floor, ceil, square, sqrt, rsqrt, exp, log, trigonometry, reciprocal,
// tanh, log10, round, trunc.
#include "elementwise.h"

namespace ncnn {

class UnaryOp : public Layer {
 public:
  UnaryOp() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    op_ = pd.get(0, 0);
    return op_ >= 0 && op_ <= 19 ? 0 : -1;
  }
  int forward_inplace(Mat& m, const Option& opt) const override {
    const int op = op_;
    for_each_channel(m, opt, [op](float* p, size_t n) {
      if (unary_rows(op, p, n)) return;
      float (*const f)(float) = libm(op);
      for (size_t i = 0; i < n; i++) p[i] = f(p[i]);
    });
    return 0;
  }

 private:
  // The operations left to the C library, one element at a time.
  static float (*libm(int op))(float) {
    switch (op) {
      case 8:
        return [](float x) { return std::log(x); };
      case 9:
        return [](float x) { return std::sin(x); };
      case 10:
        return [](float x) { return std::cos(x); };
      case 11:
        return [](float x) { return std::tan(x); };
      case 12:
        return [](float x) { return std::asin(x); };
      case 13:
        return [](float x) { return std::acos(x); };
      case 14:
        return [](float x) { return std::atan(x); };
      default:
        return [](float x) { return std::log10(x); };
    }
  }

  int op_ = 0;
};

DEFINE_LAYER_CREATOR(UnaryOp)

}  // namespace ncnn
