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
      for (size_t i = 0; i < n; i++) p[i] = apply(op, p[i]);
    });
    return 0;
  }

 private:
  static float apply(int op, float x) {
    switch (op) {
      case 0:
        return std::fabs(x);
      case 1:
        return -x;
      case 2:
        return std::floor(x);
      case 3:
        return std::ceil(x);
      case 4:
        return x * x;
      case 5:
        return std::sqrt(x);
      case 6:
        return 1.f / std::sqrt(x);
      case 7:
        return std::exp(x);
      case 8:
        return std::log(x);
      case 9:
        return std::sin(x);
      case 10:
        return std::cos(x);
      case 11:
        return std::tan(x);
      case 12:
        return std::asin(x);
      case 13:
        return std::acos(x);
      case 14:
        return std::atan(x);
      case 15:
        return 1.f / x;
      case 16:
        return std::tanh(x);
      case 17:
        return std::log10(x);
      case 18:
        return std::nearbyint(x);  // halves to even, as the exporters' Round
      default:
        return std::trunc(x);
    }
  }

  int op_ = 0;
};

DEFINE_LAYER_CREATOR(UnaryOp)

}  // namespace ncnn
