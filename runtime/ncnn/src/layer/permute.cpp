// Permute: reorders the axes of a 2-D or 3-D blob.
#include "common.h"

namespace ncnn {

// Produces the output by walking it in order and reading the input with one stride per output
// axis, so one loop nest serves all the 3-D orders. One-dimensional blobs and order 0 pass
// straight through, and 2-D blobs have their own transpose.
class Permute : public Layer {
 public:
  Permute() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override {
    order_type_ = pd.get(0, 0);
    return order_type_ >= 0 && order_type_ <= 5 ? 0 : -1;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    // For each order type: which input axis (0 = w, 1 = h, 2 = c) becomes output w, h, c.
    static const int kOrders[6][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1},
                                      {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    if (bottom.dims == 1 || order_type_ == 0) {
      top = bottom;
      return 0;
    }
    if (bottom.dims == 2) {
      // With two axes only order 1 has an effect, swapping width and height; the others return the
      // input as it is.
      if (order_type_ != 1) {
        top = bottom;
        return 0;
      }
      top.create(bottom.h, bottom.w, 4u, opt.blob_allocator);
      if (top.empty()) return -100;
      const float* s = bottom;
      float* d = top;
      for (int y = 0; y < bottom.h; y++)
        for (int x = 0; x < bottom.w; x++)
          d[size_t(x) * bottom.h + y] = s[size_t(y) * bottom.w + x];
      return 0;
    }
    if (bottom.dims != 3) return -1;
    const int* order = kOrders[order_type_];
    const int in[3] = {bottom.w, bottom.h, bottom.c};
    const int ow = in[order[0]], oh = in[order[1]], oc = in[order[2]];
    top.create(ow, oh, oc, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    // Element stride of each input axis.
    const size_t stride[3] = {1, size_t(bottom.w), bottom.cstep};
    // Order 3 on a 4 x 3 x 2 input (w, h, c) gives 2 x 4 x 3, with sx = cstep, sy = 1 and sc = 4:
    // output x steps through input channels, y through columns and q through rows.
    const size_t sx = stride[order[0]], sy = stride[order[1]], sc = stride[order[2]];
    const float* s = bottom;
    parallel_for(oc, threads_for(size_t(ow) * oh * oc, opt), [&](int q) {
      float* d = top.channel(q);
      for (int y = 0; y < oh; y++) {
        const float* base = s + sc * q + sy * y;
        float* row = d + size_t(ow) * y;
        for (int x = 0; x < ow; x++) row[x] = base[sx * x];
      }
    });
    return 0;
  }

 private:
  int order_type_ = 0;
};

DEFINE_LAYER_CREATOR(Permute)

}  // namespace ncnn
