// ShuffleChannel: interleaves the channels of `group` groups (or undoes it, with reverse).
#include <cstring>

#include "common.h"

namespace ncnn {

class ShuffleChannel : public Layer {
 public:
  ShuffleChannel() { one_blob_only = true; }
  int load_param(const ParamDict& pd) override {
    group_ = pd.get(0, 1);
    reverse_ = pd.get(1, 0);
    return group_ > 0 ? 0 : -1;
  }
  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    if (bottom.dims != 3 || bottom.c % group_ != 0) return -1;
    const int g = reverse_ ? bottom.c / group_ : group_;
    const int per = bottom.c / g;
    top.create_like(bottom, opt.blob_allocator);
    if (top.empty()) return -100;
    const size_t n = plane_size(bottom);
    // Output channel i * g + j takes input channel j * per + i.
    for (int i = 0; i < per; i++)
      for (int j = 0; j < g; j++)
        memcpy(channel_ptr(top, i * g + j), channel_ptr(bottom, j * per + i), n * sizeof(float));
    return 0;
  }

 private:
  int group_ = 1, reverse_ = 0;
};

DEFINE_LAYER_CREATOR(ShuffleChannel)

}  // namespace ncnn
