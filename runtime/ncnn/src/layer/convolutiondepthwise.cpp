// ConvolutionDepthWise: grouped convolution; one filter per channel when the groups equal the
// channels (the depthwise case gets its own kernel, the rest goes through SGEMM per group).
#include <cstring>
#include <vector>

#include "conv_common.h"
#include "flat_window.h"

namespace ncnn {

namespace {

// One channel of a depthwise convolution: out (outw x outh) = bias + in (w x h) * kernel,
// with the taps clipped to the picture (for paddings too large for a padded copy).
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
    const int r = load_conv_weights(mb, p_, p_.group, &weight_, &bias_);
    if (r != 0) return r;
    // One filter per channel runs from the plain weights; other groupings go through the GEMM.
    if (depthwise()) return 0;
    return pack_conv_groups(p_, weight_, &packed_);
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    ConvGeometry g;
    if (!conv_geometry(bottom, p_, &g)) return -1;
    const Mat& in = g.in;
    const int outw = g.outw, outh = g.outh;
    top.create(outw, outh, p_.num_output, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    if (!depthwise() || in.c != p_.group) {
      if (packed_.empty()) return -1;
      conv_groups_gemm(g, p_, packed_, bias_, top, opt);
      return 0;
    }
    const size_t kk = size_t(p_.kernel_w) * p_.kernel_h;
    const float* w = weight_;
    const float* b = bias_.empty() ? nullptr : static_cast<const float*>(bias_);
    const FlatWindow fw(in.w, in.h, g.pl, g.pr, g.pt, g.pb, p_.kernel_w, p_.kernel_h, p_.dilation_w,
                        p_.dilation_h, p_.stride_w, p_.stride_h, outw, outh, p_.pad_value);
    parallel_for(p_.group, opt, [&](int q) {
      float* o = top.channel(q);
      const float bias = b ? b[q] : 0.f;
      const float* k = w + kk * q;
      if (!fw.fits()) {
        depthwiseChannel(in.channel(q), in.w, in.h, k, bias, o, outw, outh, p_, g.pl, g.pt);
        p_.activation.apply(o, size_t(outw) * outh);
        return;
      }
      float* plane = fw.plane();
      fw.load(in.channel(q), plane);
      flat_rows(fw, o, [&](size_t first, size_t n, float* dst) {
        flat_fma(plane + first, fw.tap_at.data(), k, int(kk), bias, n, dst, p_.activation);
      });
    });
    return 0;
  }

 private:
  bool depthwise() const {
    return p_.group == p_.num_output &&
           size_t(p_.weight_data_size) == size_t(p_.kernel_w) * p_.kernel_h * p_.group;
  }

  ConvParams p_;
  Mat weight_, bias_;
  std::vector<PackedA> packed_;
};

DEFINE_LAYER_CREATOR(ConvolutionDepthWise)

}  // namespace ncnn
