// ConvolutionDepthWise: grouped convolution; one filter per channel when the groups equal the
// channels (the depthwise case gets its own kernel, the rest goes through SGEMM per group).
#include <cstring>
#include <vector>

#include "conv_common.h"
#include "depthwise3x3.h"
#include "flat_window.h"
#include "fusion.h"

namespace ncnn {

namespace {

// One channel of a depthwise convolution: out (outw x outh) = bias + in (w x h) * kernel,
// with the taps clipped to the picture (where no padded copy of the channel is made).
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

// Fixed kernel size K and stride S (no dilation), read straight from the input: rows above
// or below the picture read a row of pad values, and only the few columns whose taps cross
// the left or right border take the checked path, so the inner loop is unrolled over the
// taps with no bounds checks and no copy of the channel is made. With Relu the sums are
// stored through ReLU (as Activation applies it), saving a second pass over the channel.
template <int K, int S, bool Relu>
NCNN_SIMD_CLONES void depthwiseFixed(const float* __restrict in, int w, int h,
                                     const float* __restrict kernel, float bias,
                                     float* __restrict out, int outw, int outh, int pl, int pt,
                                     const float* __restrict pad_row, float pad_value) {
  float k[K * K];
  for (int i = 0; i < K * K; i++) k[i] = kernel[i];
  // Output columns whose taps all lie inside the row: [xa, xb).
  const int xa = std::min(outw, (pl + S - 1) / S);
  const int xb = std::max(xa, std::min(outw, w - K + pl >= 0 ? (w - K + pl) / S + 1 : 0));
  for (int oy = 0; oy < outh; oy++) {
    float* o = out + size_t(outw) * oy;
    const float* rows[K];
    for (int ky = 0; ky < K; ky++) {
      const int iy = oy * S - pt + ky;
      rows[ky] = iy >= 0 && iy < h ? in + size_t(w) * iy : pad_row;
    }
    auto edge = [&](int x) {
      float sum = bias;
      for (int ky = 0; ky < K; ky++)
        for (int kx = 0; kx < K; kx++) {
          const int ix = x * S - pl + kx;
          sum += k[ky * K + kx] * (ix >= 0 && ix < w ? rows[ky][ix] : pad_value);
        }
      o[x] = Relu ? std::max(sum, 0.f) : sum;
    };
    for (int x = 0; x < xa; x++) edge(x);
    for (int x = xa; x < xb; x++) {
      float sum = bias;
      for (int ky = 0; ky < K; ky++)
        for (int kx = 0; kx < K; kx++) sum += k[ky * K + kx] * rows[ky][x * S - pl + kx];
      o[x] = Relu ? std::max(sum, 0.f) : sum;
    }
    for (int x = xb; x < outw; x++) edge(x);
  }
}

typedef void (*FixedKernel)(const float*, int, int, const float*, float, float*, int, int, int, int,
                            const float*, float);

template <bool Relu>
FixedKernel fixedKernelFor(int k, int s) {
  if (k == 3 && s == 1) return depthwiseFixed<3, 1, Relu>;
  if (k == 3 && s == 2) return depthwiseFixed<3, 2, Relu>;
  if (k == 5 && s == 1) return depthwiseFixed<5, 1, Relu>;
  if (k == 5 && s == 2) return depthwiseFixed<5, 2, Relu>;
  if (k == 7 && s == 1) return depthwiseFixed<7, 1, Relu>;
  return nullptr;
}

// relu: the kernel applies a plain ReLU itself.
FixedKernel fixedKernel(const ConvParams& p, bool relu) {
  if (p.kernel_w != p.kernel_h || p.stride_w != p.stride_h || p.dilation_w != 1 ||
      p.dilation_h != 1)
    return nullptr;
  return relu ? fixedKernelFor<true>(p.kernel_w, p.stride_w)
              : fixedKernelFor<false>(p.kernel_w, p.stride_w);
}

}  // namespace

class ConvolutionDepthWise : public Layer, public ActivationFusion {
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
    return run(bottom, top, p_.activation, opt);
  }

  bool can_fuse(int activation_type) const override {
    return p_.activation.type == 0 && activation_type == kActivationSwish;
  }
  int forward_fused(const Mat& bottom, Mat& top, int activation_type,
                    const Option& opt) const override {
    if (!can_fuse(activation_type)) return -1;
    Activation act = p_.activation;
    act.type = activation_type;
    return run(bottom, top, act, opt);
  }

 private:
  int run(const Mat& bottom, Mat& top, const Activation& act, const Option& opt) const {
    ConvGeometry g;
    if (!conv_geometry(bottom, p_, &g)) return -1;
    const Mat& in = g.in;
    const int outw = g.outw, outh = g.outh;
    top.create(outw, outh, p_.num_output, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    if (!depthwise() || in.c != p_.group) {
      if (packed_.empty()) return -1;
      ConvParams p = p_;
      p.activation = act;
      conv_groups_gemm(g, p, packed_, bias_, top, opt);
      return 0;
    }
    const size_t kk = size_t(p_.kernel_w) * p_.kernel_h;
    const float* w = weight_;
    const float* b = bias_.empty() ? nullptr : static_cast<const float*>(bias_);
    const FlatWindow fw(in.w, in.h, g.pl, g.pr, g.pt, g.pb, p_.kernel_w, p_.kernel_h, p_.dilation_w,
                        p_.dilation_h, p_.stride_w, p_.stride_h, outw, outh, p_.pad_value);
    // 3x3 at stride 1 or 2 (the mobile networks' depthwise layers): straight from the input,
    // bias and activation in registers, in whole vectors whatever the row width.
    const bool direct = depthwise3x3_fits(p_, g.pl, g.pr, g.pt, g.pb);
    const bool relu = act.type == 1 && act.p0 == 0.f;
    const FixedKernel fixed = fixedKernel(p_, relu);
    // Short rows go through the padded plane (one vector run over many rows); wide ones read
    // straight from the input already run at the memory's pace, which a copy would only slow.
    const bool flat = !direct && fw.fits() && (!fixed || in.w < (p_.stride_w == 1 ? 64 : 32));
    // What rows above and below the picture read.
    const std::vector<float> pad_row(flat || direct ? 0 : size_t(in.w), p_.pad_value);
    auto channel = [&](int q, size_t readable, bool follows) {
      const float* x = channel_ptr(in, q);
      float* o = channel_ptr(top, q);
      const float bias = b ? b[q] : 0.f;
      const float* k = w + kk * q;
      if (direct) {
        depthwise3x3(x, in.w, in.h, k, bias, o, outw, outh, p_, g.pl, g.pt, act, readable, follows);
        return;
      }
      if (flat) {
        float* plane = fw.plane();
        flat_rows(fw, x, plane, o, [&](size_t first, size_t n, float* dst) {
          flat_fma(plane + first, fw.tap_at.data(), k, int(kk), bias, n, dst, act);
        });
        return;
      }
      if (fixed) {
        fixed(x, in.w, in.h, k, bias, o, outw, outh, g.pl, g.pt, pad_row.data(), p_.pad_value);
        if (!relu) act.apply(o, size_t(outw) * outh);
        return;
      }
      depthwiseChannel(x, in.w, in.h, k, bias, o, outw, outh, p_, g.pl, g.pt);
      act.apply(o, size_t(outw) * outh);
    };
    // Each worker takes a run of whole channels, so the direct kernel's prefetches run on into
    // the worker's own next channel.
    const int workers = std::min(p_.group, std::max(1, opt.num_threads));
    parallel_for(workers, opt, [&](int t) {
      const int q0 = int(int64_t(p_.group) * t / workers),
                q1 = int(int64_t(p_.group) * (t + 1) / workers);
      const float* end = channel_ptr(in, q1 - 1) + size_t(in.w) * in.h;
      for (int q = q0; q < q1; q++) channel(q, size_t(end - channel_ptr(in, q)), q > q0);
    });
    return 0;
  }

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
