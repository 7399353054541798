// ShuffleChannel: interleaves the channels of `group` groups (or undoes it, with reverse).
#include <cstring>

#include "common.h"
#include "fusion.h"

namespace ncnn {

class ShuffleChannel : public Layer, public PartsConsumer {
 public:
  ShuffleChannel() { one_blob_only = true; }
  int load_param(const ParamDict& pd) override {
    group_ = pd.get(0, 1);
    reverse_ = pd.get(1, 0);
    return group_ > 0 ? 0 : -1;
  }
  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    return forward_parts({bottom}, top, opt);
  }

  int forward_parts(const std::vector<Mat>& parts, Mat& top, const Option& opt) const override {
    // Where each channel of the joined parts lies.
    std::vector<const float*> at;
    for (const Mat& m : parts) {
      if (m.dims != 3 || m.w != parts[0].w || m.h != parts[0].h || m.elemsize != parts[0].elemsize)
        return -1;
      for (int q = 0; q < m.c; q++) at.push_back(channel_ptr(m, q));
    }
    const int c = int(at.size());
    if (c == 0 || c % group_ != 0) return -1;
    const int g = reverse_ ? c / group_ : group_;
    const int per = c / g;
    const Mat& f = parts[0];
    top.create(f.w, f.h, c, f.elemsize, opt.blob_allocator);
    if (top.empty()) return -100;
    const size_t n = plane_size(f);
    // Output channel i * g + j takes input channel j * per + i.
    for (int i = 0; i < per; i++)
      for (int j = 0; j < g; j++)
        memcpy(channel_ptr(top, i * g + j), at[size_t(j) * per + i], n * sizeof(float));
    return 0;
  }

 private:
  int group_ = 1, reverse_ = 0;
};

DEFINE_LAYER_CREATOR(ShuffleChannel)

}  // namespace ncnn
