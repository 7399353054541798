#include "deconv_common.h"

namespace ncnn {

int deconvolution(const Mat& bottom, Mat& top, const DeconvParams& dp, const Mat& weight,
                  const Mat& bias, const Option& opt) {
  const ConvParams& p = dp.conv;
  if (bottom.dims != 3) return -1;
  const int w = bottom.w, h = bottom.h, inch = bottom.c, g = p.group;
  const int kw = p.kernel_w, kh = p.kernel_h;
  const size_t maxk = size_t(kw) * kh;
  if (inch % g || p.num_output % g) return -1;
  const int icg = inch / g, ocg = p.num_output / g;
  if (size_t(p.weight_data_size) != maxk * icg * p.num_output) return -1;
  const int kew = p.dilation_w * (kw - 1) + 1, keh = p.dilation_h * (kh - 1) + 1;
  const int fullw = (w - 1) * p.stride_w + kew + dp.output_pad_right;
  const int fullh = (h - 1) * p.stride_h + keh + dp.output_pad_bottom;
  Mat full(fullw, fullh, p.num_output, 4u, opt.workspace_allocator);
  if (full.empty()) return -100;
  const float* wt = weight;
  parallel_for(p.num_output, opt, [&](int oc) {
    float* out = full.channel(oc);
    const float b = bias.empty() ? 0.f : bias[oc];
    std::fill(out, out + size_t(fullw) * fullh, b);
    const int gi = oc / ocg, o = oc % ocg;
    for (int ic = 0; ic < icg; ic++) {
      const float* in = bottom.channel(gi * icg + ic);
      const float* k = wt + ((size_t(gi) * ocg + o) * icg + ic) * maxk;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const float v = in[size_t(w) * y + x];
          for (int ky = 0; ky < kh; ky++) {
            float* row =
                out + size_t(fullw) * (y * p.stride_h + ky * p.dilation_h) + x * p.stride_w;
            for (int kx = 0; kx < kw; kx++) row[kx * p.dilation_w] += v * k[ky * kw + kx];
          }
        }
    }
  });
  // Cut the padding (or to the requested output size, centred as "same" modes place it).
  int pl = p.pad_left, pr = p.pad_right, pt = p.pad_top, pb = p.pad_bottom;
  if (dp.output_w > 0 && dp.output_h > 0) {
    const int wcut = fullw - dp.output_w, hcut = fullh - dp.output_h;
    if (wcut < 0 || hcut < 0) return -1;
    const bool lower = p.pad_left == -234;
    pl = lower ? wcut - wcut / 2 : wcut / 2;
    pr = wcut - pl;
    pt = lower ? hcut - hcut / 2 : hcut / 2;
    pb = hcut - pt;
  } else if (pl < 0) {
    pl = pr = pt = pb = 0;
  }
  const int outw = fullw - pl - pr, outh = fullh - pt - pb;
  if (outw <= 0 || outh <= 0) return -1;
  top.create(outw, outh, p.num_output, 4u, opt.blob_allocator);
  if (top.empty()) return -100;
  for (int q = 0; q < p.num_output; q++) {
    const float* s = full.channel(q);
    float* d = top.channel(q);
    for (int y = 0; y < outh; y++) {
      const float* sr = s + size_t(fullw) * (y + pt) + pl;
      std::copy(sr, sr + outw, d + size_t(outw) * y);
    }
    p.activation.apply(d, size_t(outw) * outh);
  }
  return 0;
}

}  // namespace ncnn
