// Reshape: the same elements under a new shape (0 keeps an input axis, -1 infers one).
#include "common.h"

namespace ncnn {

// Resolves the requested extents against the input's, checks that the element count is unchanged,
// and then calls the Mat::reshape overload for the rank that load_param derived.
class Reshape : public Layer {
 public:
  Reshape() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override {
    w_ = pd.get(0, -233);
    h_ = pd.get(1, -233);
    d_ = pd.get(11, -233);
    c_ = pd.get(2, -233);
    if (pd.get(3, 0) != 0) return -1;  // channel-last flattening is not supported
    // The rank follows from which extents are present, -233 marking an absent one. Depth counts
    // only together with c_; without it d_ is ignored.
    ndim_ = 1;
    if (h_ != -233) ndim_ = 2;
    if (c_ != -233) ndim_ = d_ != -233 ? 4 : 3;
    for (int v : {w_, h_, d_, c_})
      if (v < -1 && v != -233) return -1;
    return 0;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    const size_t total = size_t(bottom.w) * bottom.h * bottom.d * bottom.c;
    int s[4] = {w_, h_, d_, c_};  // w, h, d, c
    const int in[4] = {bottom.w, bottom.h, bottom.d, bottom.c};
    const int used[4] = {1, ndim_ >= 2, ndim_ == 4, ndim_ >= 3};
    int infer = -1;
    size_t known = 1;
    for (int k = 0; k < 4; k++) {
      if (!used[k]) {
        s[k] = 1;
        continue;
      }
      // Zero is resolved first, so a kept axis joins the known product like an explicit one.
      if (s[k] == 0) s[k] = in[k];
      if (s[k] == -1) {
        if (infer >= 0) return -1;
        infer = k;
        continue;
      }
      // Also rejects a -233 left in an axis the rank needs, such as c_ given without h_.
      if (s[k] <= 0) return -1;
      known *= size_t(s[k]);
    }
    // With 48 input elements, w = 8 and h = -1, known is 8 and h becomes 6; a remainder would mean
    // no whole extent fits.
    if (infer >= 0) {
      if (known == 0 || total % known != 0) return -1;
      s[infer] = int(total / known);
    } else if (known != total) {
      return -1;
    }
    if (ndim_ == 1) top = bottom.reshape(s[0], opt.blob_allocator);
    if (ndim_ == 2) top = bottom.reshape(s[0], s[1], opt.blob_allocator);
    if (ndim_ == 3) top = bottom.reshape(s[0], s[1], s[3], opt.blob_allocator);
    if (ndim_ == 4) top = bottom.reshape(s[0], s[1], s[2], s[3], opt.blob_allocator);
    return top.empty() ? -100 : 0;
  }

 private:
  int w_ = -233, h_ = -233, d_ = -233, c_ = -233, ndim_ = 1;
};

DEFINE_LAYER_CREATOR(Reshape)

}  // namespace ncnn
