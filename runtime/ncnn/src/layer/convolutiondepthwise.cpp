// ConvolutionDepthWise: grouped convolution; one filter per channel when the groups equal the
// channels (the depthwise case gets its own kernel, the rest goes through SGEMM per group).
#include <cstring>

#include "conv_common.h"

namespace ncnn {

namespace {

// One channel of a depthwise convolution: out (outw x outh) = bias + in (w x h) * kernel.
NCNN_SIMD_CLONES
void depthwiseChannel(const float* in, int w, int h, const float* kernel, float bias, float* out,
                      int outw, int outh, const ConvParams& p, int pl, int pt) {
  const int sw = p.stride_w;
  for (int oy = 0; oy < outh; oy++) {
    float* o = out + size_t(outw) * oy;
    for (int x = 0; x < outw; x++) o[x] = bias;
    for (int ky = 0; ky < p.kernel_h; ky++) {
      const int iy = oy * p.stride_h + ky * p.dilation_h - pt;
      if (iy < 0 || iy >= h) {
        if (p.pad_value != 0.f) {
          float ksum = 0.f;
          for (int kx = 0; kx < p.kernel_w; kx++) ksum += kernel[ky * p.kernel_w + kx];
          for (int x = 0; x < outw; x++) o[x] += ksum * p.pad_value;
        }
        continue;
      }
      const float* row = in + size_t(w) * iy;
      for (int kx = 0; kx < p.kernel_w; kx++) {
        const float k = kernel[ky * p.kernel_w + kx];
        const int offx = kx * p.dilation_w - pl;
        int x0 = offx >= 0 ? 0 : (-offx + sw - 1) / sw;
        int x1 = (w - offx + sw - 1) / sw;
        x0 = std::min(x0, outw);
        x1 = std::max(x0, std::min(x1, outw));
        if (p.pad_value != 0.f) {
          for (int x = 0; x < x0; x++) o[x] += k * p.pad_value;
          for (int x = x1; x < outw; x++) o[x] += k * p.pad_value;
        }
        if (sw == 1) {
          const float* s = row + offx;
          for (int x = x0; x < x1; x++) o[x] += k * s[x];
        } else if (sw == 2) {
          for (int x = x0; x < x1; x++) o[x] += k * row[2 * x + offx];
        } else {
          for (int x = x0; x < x1; x++) o[x] += k * row[x * sw + offx];
        }
      }
    }
  }
}

}  // namespace

class ConvolutionDepthWise : public Layer {
 public:
  ConvolutionDepthWise() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override { return p_.load(pd, true) ? 0 : -1; }

  int load_model(const ModelBin& mb) override {
    return load_conv_weights(mb, p_, p_.group, &weight_, &bias_);
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    Mat in = bottom;
    if (bottom.dims == 1) in = bottom.reshape(1, 1, bottom.w);
    if (bottom.dims == 2) in = bottom.reshape(bottom.w, bottom.h, 1);
    if (in.empty() || in.dims != 3) return -1;
    const int inch = in.c, g = p_.group;
    const size_t kk = size_t(p_.kernel_w) * p_.kernel_h;
    if (inch % g != 0 || size_t(p_.weight_data_size) != kk * size_t(inch / g) * p_.num_output)
      return -1;
    int pl, pr, pt, pb;
    p_.resolve_padding(in.w, in.h, &pl, &pr, &pt, &pb);
    const int kew = p_.dilation_w * (p_.kernel_w - 1) + 1;
    const int keh = p_.dilation_h * (p_.kernel_h - 1) + 1;
    if (in.w + pl + pr < kew || in.h + pt + pb < keh) return -1;
    const int outw = (in.w + pl + pr - kew) / p_.stride_w + 1;
    const int outh = (in.h + pt + pb - keh) / p_.stride_h + 1;
    top.create(outw, outh, p_.num_output, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    const float* w = weight_;
    const float* b = bias_.empty() ? nullptr : static_cast<const float*>(bias_);
    if (g == inch && g == p_.num_output) {
      parallel_for(g, opt, [&](int q) {
        float* o = top.channel(q);
        depthwiseChannel(in.channel(q), in.w, in.h, w + kk * q, b ? b[q] : 0.f, o, outw, outh, p_,
                         pl, pt);
        p_.activation.apply(o, size_t(outw) * outh);
      });
      return 0;
    }
    const int icg = inch / g, ocg = p_.num_output / g;
    for (int gi = 0; gi < g; gi++) {
      conv2d_sgemm(in, gi * icg, icg, w + size_t(gi) * ocg * icg * kk, b ? b + gi * ocg : nullptr,
                   top, gi * ocg, ocg, p_, pl, pt, opt);
    }
    return 0;
  }

 private:
  ConvParams p_;
  Mat weight_, bias_;
};

DEFINE_LAYER_CREATOR(ConvolutionDepthWise)

}  // namespace ncnn
