// Eltwise: product, (weighted) sum or maximum of blobs of one shape.
#include "common.h"

namespace ncnn {

class Eltwise : public Layer {
 public:
  int load_param(const ParamDict& pd) override {
    op_ = pd.get(0, 0);
    coeffs_ = pd.get(1, Mat());
    return op_ >= 0 && op_ <= 2 ? 0 : -1;
  }
  int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
              const Option& opt) const override {
    if (bottoms.empty() || tops.size() != 1) return -1;
    const Mat& a = bottoms[0];
    // The first input is compared with itself too, which is how its own elemsize gets checked.
    for (const Mat& b : bottoms)
      if (b.dims != a.dims || b.w != a.w || b.h != a.h || b.d != a.d || b.c != a.c ||
          b.elemsize != 4)
        return -1;
    // Coefficients, if given, must number one per input, even for product and maximum, which
    // ignore them.
    if (!coeffs_.empty() && coeffs_.w != int(bottoms.size())) return -1;
    Mat& top = tops[0];
    top.create_like(a, opt.blob_allocator);
    if (top.empty()) return -100;
    const size_t n = plane_size(a);
    const float* coeffs = coeffs_.empty() ? nullptr : static_cast<const float*>(coeffs_);
    parallel_for(channel_count(a), opt, [&](int q) {
      float* d = channel_ptr(top, q);
      const float* s0 = channel_ptr(bottoms[0], q);
      const float c0 = op_ == 1 && coeffs ? coeffs[0] : 1.f;
      // The first input seeds the output and the rest fold into it: a sum of 3 and 4 with
      // coefficients 2 and -1 starts at 6 and ends at 2.
      for (size_t i = 0; i < n; i++) d[i] = s0[i] * c0;
      for (size_t b = 1; b < bottoms.size(); b++) {
        const float* s = channel_ptr(bottoms[b], q);
        const float cb = coeffs ? coeffs[b] : 1.f;
        // load_param admits only 0 to 2, so the last branch is the maximum; there a NaN already in
        // d stays, while one in s is dropped.
        if (op_ == 0)
          for (size_t i = 0; i < n; i++) d[i] *= s[i];
        else if (op_ == 1)
          for (size_t i = 0; i < n; i++) d[i] += s[i] * cb;
        else
          for (size_t i = 0; i < n; i++) d[i] = std::max(d[i], s[i]);
      }
    });
    return 0;
  }

 private:
  int op_ = 0;
  Mat coeffs_;
};

DEFINE_LAYER_CREATOR(Eltwise)

}  // namespace ncnn
