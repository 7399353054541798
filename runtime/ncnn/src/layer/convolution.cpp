// Convolution: dense 2-D convolution, optionally grouped, with fused bias and activation.
#include "conv_common.h"

namespace ncnn {

class Convolution : public Layer {
 public:
  Convolution() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override { return p_.load(pd, true) ? 0 : -1; }

  int load_model(const ModelBin& mb) override {
    const int r = load_conv_weights(mb, p_, p_.num_output, &weight_, &bias_);
    if (r != 0) return r;
    return pack_groups();
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    if (bottom.dims != 3 && bottom.dims != 2 && bottom.dims != 1) return -1;
    // 1-D and 2-D inputs are single-pixel channels (w values) or one-channel planes.
    Mat in = bottom;
    if (bottom.dims == 1) in = bottom.reshape(1, 1, bottom.w);
    if (bottom.dims == 2) in = bottom.reshape(bottom.w, bottom.h, 1);
    if (in.empty()) return -100;
    const int inch = in.c;
    const size_t kk = size_t(p_.kernel_w) * p_.kernel_h;
    if (size_t(p_.weight_data_size) != kk * size_t(inch / p_.group) * p_.num_output ||
        inch % p_.group != 0)
      return -1;
    int pl, pr, pt, pb;
    p_.resolve_padding(in.w, in.h, &pl, &pr, &pt, &pb);
    const int kew = p_.dilation_w * (p_.kernel_w - 1) + 1;
    const int keh = p_.dilation_h * (p_.kernel_h - 1) + 1;
    const int outw = (in.w + pl + pr - kew) / p_.stride_w + 1;
    const int outh = (in.h + pt + pb - keh) / p_.stride_h + 1;
    if (in.w + pl + pr < kew || in.h + pt + pb < keh || outw <= 0 || outh <= 0) return -1;
    top.create(outw, outh, p_.num_output, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    const int icg = inch / p_.group, ocg = p_.num_output / p_.group;
    const float* b = bias_.empty() ? nullptr : static_cast<const float*>(bias_);
    for (int g = 0; g < p_.group; g++) {
      conv2d_gemm(in, g * icg, icg, packed_[g], b ? b + g * ocg : nullptr, top, g * ocg, p_, pl, pt,
                  opt);
    }
    return 0;
  }

 private:
  // Per group: its rows of the weights, packed for the GEMM. The input channel count follows
  // from the weight size, so a mismatching input is refused at run time.
  int pack_groups() {
    const size_t kk = size_t(p_.kernel_w) * p_.kernel_h;
    const int ocg = p_.num_output / p_.group;
    const size_t per_group = size_t(p_.weight_data_size) / p_.group;
    if (size_t(p_.weight_data_size) % p_.group || per_group % (kk * ocg)) return -1;
    if (false) return 0;
    packed_.resize(p_.group);
    const float* w = weight_;
    for (int g = 0; g < p_.group; g++)
      pack_a(w + per_group * g, ocg, int(per_group / ocg), &packed_[g]);
    return 0;
  }

  ConvParams p_;
  Mat weight_, bias_;
  std::vector<PackedA> packed_;
};

DEFINE_LAYER_CREATOR(Convolution)

}  // namespace ncnn
