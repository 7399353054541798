// UnaryOp: abs, neg, floor, ceil, square, sqrt, rsqrt, exp, log, trigonometry, reciprocal,
// tanh, log10, round, trunc.
#include "elementwise.h"
#include "vector_libm.h"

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
      if (!unary_rows(op, p, n)) vector_libm_unary_rows(op, p, n);
    });
    return 0;
  }

 private:
  int op_ = 0;
};

DEFINE_LAYER_CREATOR(UnaryOp)

}  // namespace ncnn
