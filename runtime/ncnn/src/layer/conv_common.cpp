#include "conv_common.h"

#include <climits>
#include <cstring>
#include <vector>

namespace ncnn {

bool ConvParams::load(const ParamDict& pd, bool with_group) {
  num_output = pd.get(0, 0);
  kernel_w = pd.get(1, 0);
  kernel_h = pd.get(11, kernel_w);
  dilation_w = pd.get(2, 1);
  dilation_h = pd.get(12, dilation_w);
  stride_w = pd.get(3, 1);
  stride_h = pd.get(13, stride_w);
  pad_left = pd.get(4, 0);
  pad_right = pd.get(15, pad_left);
  pad_top = pd.get(14, pad_left);
  pad_bottom = pd.get(16, pad_top);
  pad_value = pd.get(18, 0.f);
  bias_term = pd.get(5, 0);
  weight_data_size = pd.get(6, 0);
  int8_scale_term = pd.get(8, 0);
  group = with_group ? pd.get(7, 1) : 1;
  if (pd.get(19, 0) != 0) return false;  // weights as a second input are not supported
  if (!activation.load(pd.get(9, 0), pd.get(10, Mat()))) return false;
  const int kMax = 1 << 16;
  if (num_output <= 0 || num_output > kMax || kernel_w <= 0 || kernel_h <= 0 || kernel_w > 1024 ||
      kernel_h > 1024 || dilation_w <= 0 || dilation_h <= 0 || dilation_w > 1024 ||
      dilation_h > 1024 || stride_w <= 0 || stride_h <= 0 || stride_w > 1024 || stride_h > 1024 ||
      weight_data_size <= 0 || group <= 0)
    return false;
  const bool same = pad_left == -233 || pad_left == -234;
  if (!same && (pad_left < 0 || pad_right < 0 || pad_top < 0 || pad_bottom < 0 || pad_left > kMax ||
                pad_right > kMax || pad_top > kMax || pad_bottom > kMax))
    return false;
  if (num_output % group != 0) return false;
  return weight_data_size % (size_t(kernel_w) * kernel_h) == 0;
}

void ConvParams::resolve_padding(int w, int h, int* l, int* r, int* t, int* b) const {
  if (pad_left == -233 || pad_left == -234) {
    const int kew = dilation_w * (kernel_w - 1) + 1, keh = dilation_h * (kernel_h - 1) + 1;
    const int padw = std::max(0, (w + stride_w - 1) / stride_w * stride_w - stride_w + kew - w);
    const int padh = std::max(0, (h + stride_h - 1) / stride_h * stride_h - stride_h + keh - h);
    // -233 puts the odd pixel after the image, -234 before it.
    *l = pad_left == -233 ? padw / 2 : padw - padw / 2;
    *r = padw - *l;
    *t = pad_left == -233 ? padh / 2 : padh - padh / 2;
    *b = padh - *t;
    return;
  }
  *l = pad_left;
  *r = pad_right;
  *t = pad_top;
  *b = pad_bottom;
}

bool conv_geometry(const Mat& bottom, const ConvParams& p, ConvGeometry* g) {
  if (bottom.dims == 1)
    g->in = bottom.reshape(1, 1, bottom.w);
  else if (bottom.dims == 2)
    g->in = bottom.reshape(bottom.w, bottom.h, 1);
  else if (bottom.dims == 3)
    g->in = bottom;
  else
    return false;
  const Mat& in = g->in;
  if (in.empty() || in.elemsize != 4 || in.c % p.group != 0) return false;
  const size_t kk = size_t(p.kernel_w) * p.kernel_h;
  if (size_t(p.weight_data_size) != kk * size_t(in.c / p.group) * p.num_output) return false;
  p.resolve_padding(in.w, in.h, &g->pl, &g->pr, &g->pt, &g->pb);
  const int kew = p.dilation_w * (p.kernel_w - 1) + 1;
  const int keh = p.dilation_h * (p.kernel_h - 1) + 1;
  if (in.w + g->pl + g->pr < kew || in.h + g->pt + g->pb < keh) return false;
  g->outw = (in.w + g->pl + g->pr - kew) / p.stride_w + 1;
  g->outh = (in.h + g->pt + g->pb - keh) / p.stride_h + 1;
  return true;
}

int pack_conv_groups(const ConvParams& p, const Mat& weight, std::vector<PackedA>* packed) {
  const size_t kk = size_t(p.kernel_w) * p.kernel_h;
  const int ocg = p.num_output / p.group;
  const size_t per_group = size_t(p.weight_data_size) / p.group;
  if (size_t(p.weight_data_size) % p.group || per_group % (kk * ocg)) return -1;
  packed->resize(p.group);
  const float* w = weight;
  for (int g = 0; g < p.group; g++)
    pack_a(w + per_group * g, ocg, int(per_group / ocg), &(*packed)[g]);
  return 0;
}

void conv_groups_gemm(const ConvGeometry& g, const ConvParams& p,
                      const std::vector<PackedA>& packed, const Mat& bias, Mat& top,
                      const Option& opt) {
  const int icg = g.in.c / p.group, ocg = p.num_output / p.group;
  const float* b = bias.empty() ? nullptr : static_cast<const float*>(bias);
  for (int gi = 0; gi < p.group; gi++)
    conv2d_gemm(g.in, gi * icg, icg, packed[gi], b ? b + gi * ocg : nullptr, top, gi * ocg, p, g.pl,
                g.pt, opt);
}

int load_conv_weights(const ModelBin& mb, const ConvParams& p, int scale_count, Mat* weight,
                      Mat* bias) {
  *weight = mb.load(p.weight_data_size, 0);
  if (weight->empty()) return -100;
  if (p.bias_term) {
    *bias = mb.load(p.num_output, 1);
    if (bias->empty()) return -100;
  }
  if (p.int8_scale_term) {
    Mat weight_scales = mb.load(scale_count, 1);
    Mat input_scale = mb.load(1, 1);
    if (weight_scales.empty() || input_scale.empty()) return -100;
    if (p.int8_scale_term > 100 && mb.load(1, 1).empty()) return -100;
    if (weight->elemsize == 1) {
      // Run int8 weights in float: each output's weights are divided by its scale.
      Mat f(p.weight_data_size);
      const signed char* q = static_cast<const signed char*>(weight->data);
      const int per = p.weight_data_size / scale_count;
      const float* s = weight_scales;
      for (int i = 0; i < p.weight_data_size; i++) {
        const float sc = s[i / per];
        f[i] = sc == 0.f ? 0.f : q[i] / sc;
      }
      *weight = f;
    }
  } else if (weight->elemsize != 4) {
    return -1;  // int8 weights without their scales
  }
  return 0;
}

namespace {

// Kernels whose taps along a row can share one copied input row (see BLayout).
bool shifted_layout_fits(const ConvParams& p) {
  const int kw = p.kernel_w;
  const int stride = (kGemmBlock + (kw - 1) * p.dilation_w + 7) & ~7;
  return p.stride_w == 1 && (kw == 3 || kw == 5 || kw == 7) && stride <= kw * kGemmBlock;
}

struct PackContext {
  const Mat* in;
  int ic0, icn;
  const ConvParams* p;
  int pl, pt, outw, n;
};

// Block of im2col columns [j0, j0 + 24): row (ic, ky, kx) holds, for each of those output
// pixels, the input value under that kernel tap (pad_value outside the picture).
NCNN_SIMD_CLONES
BLayout packIm2col(const void* vctx, int j0, int width, int g0, int g1, float* buf,
                   const float** /*rows: always buf*/) {
  const PackContext& c = *static_cast<const PackContext*>(vctx);
  const ConvParams& p = *c.p;
  const Mat& in = *c.in;
  const int w = in.w, h = in.h;
  // Runs of pixels that share an output row.
  struct Run {
    int oy, ox0, len, at;
  } runs[kGemmBlock];
  int nruns = 0;
  for (int j = 0; j < width;) {
    const int oy = (j0 + j) / c.outw, ox = (j0 + j) % c.outw;
    const int len = std::min(width - j, c.outw - ox);
    runs[nruns++] = {oy, ox, len, j};
    j += len;
  }
  float* dst = buf;
  // Stride 1, one full run: one segment per (channel, kernel row) that all taps of the row
  // read at their own offset.
  const int kw = p.kernel_w;
  const int full_len = kGemmBlock + (kw - 1) * p.dilation_w;
  const int seg_len = width + (kw - 1) * p.dilation_w;  // the rest of a segment is zero
  const int seg_stride = (full_len + 7) & ~7;
  if (shifted_layout_fits(p) && nruns == 1) {
    const Run& run = runs[0];
    const int c0 = run.ox0 - c.pl;
    const int x0 = std::min(std::max(-c0, 0), seg_len);
    const int x1 = std::max(x0, std::min(w - c0, seg_len));
    for (int ic = g0; ic < g1; ic++) {
      const float* src = static_cast<const float*>(in.data) + in.cstep * (c.ic0 + ic);
      for (int ky = 0; ky < p.kernel_h; ky++, dst += seg_stride) {
        const int iy = run.oy * p.stride_h + ky * p.dilation_h - c.pt;
        if (iy < 0 || iy >= h) {
          for (int x = 0; x < seg_len; x++) dst[x] = p.pad_value;
          for (int x = seg_len; x < full_len; x++) dst[x] = 0.f;
          continue;
        }
        const float* s = src + size_t(w) * iy + c0;
        for (int x = 0; x < x0; x++) dst[x] = p.pad_value;
        for (int x = x0; x < x1; x++) dst[x] = s[x];
        for (int x = x1; x < seg_len; x++) dst[x] = p.pad_value;
        for (int x = seg_len; x < full_len; x++) dst[x] = 0.f;
      }
    }
    BLayout lay;
    lay.taps = kw;
    lay.dilation = p.dilation_w;
    lay.seg_stride = seg_stride;
    return lay;
  }
  // One full run whose every tap lies inside the picture, stride 1 or 2.
  if (nruns == 1 && width == kGemmBlock && (p.stride_w == 1 || p.stride_w == 2)) {
    const Run& run = runs[0];
    const int sw = p.stride_w;
    const int left = run.ox0 * sw - c.pl;
    const int right = (run.ox0 + kGemmBlock - 1) * sw + (p.kernel_w - 1) * p.dilation_w - c.pl;
    const int top = run.oy * p.stride_h - c.pt;
    const int bottom = top + (p.kernel_h - 1) * p.dilation_h;
    if (left >= 0 && right < w && top >= 0 && bottom < h) {
      for (int ic = g0; ic < g1; ic++) {
        const float* src = static_cast<const float*>(in.data) + in.cstep * (c.ic0 + ic);
        for (int ky = 0; ky < p.kernel_h; ky++) {
          const float* row = src + size_t(w) * (top + ky * p.dilation_h) + left;
          for (int kx = 0; kx < p.kernel_w; kx++, dst += kGemmBlock) {
            const float* s = row + kx * p.dilation_w;
            if (sw == 1) {
              for (int x = 0; x < kGemmBlock; x++) dst[x] = s[x];
            } else {
              for (int x = 0; x < kGemmBlock; x++) dst[x] = s[2 * x];
            }
          }
        }
      }
      return BLayout();
    }
  }
  for (int ic = g0; ic < g1; ic++) {
    const float* src = static_cast<const float*>(in.data) + in.cstep * (c.ic0 + ic);
    for (int ky = 0; ky < p.kernel_h; ky++) {
      for (int kx = 0; kx < p.kernel_w; kx++, dst += kGemmBlock) {
        const int offx = kx * p.dilation_w - c.pl;
        for (int r = 0; r < nruns; r++) {
          const Run& run = runs[r];
          float* d = dst + run.at;
          const int iy = run.oy * p.stride_h + ky * p.dilation_h - c.pt;
          if (iy < 0 || iy >= h) {
            for (int x = 0; x < run.len; x++) d[x] = p.pad_value;
            continue;
          }
          const float* s = src + size_t(w) * iy;
          const int sw = p.stride_w;
          // Pixels of the run whose tap lies inside the row: [x0, x1).
          const int base = run.ox0 * sw + offx;
          int x0, x1;
          if (sw == 1) {
            x0 = -base;
            x1 = w - base;
          } else if (sw == 2) {
            x0 = (-base + 1) >> 1;
            x1 = (w - base + 1) >> 1;
          } else {
            x0 = base >= 0 ? 0 : (-base + sw - 1) / sw;
            x1 = w - base > 0 ? (w - base + sw - 1) / sw : 0;
          }
          x0 = std::min(std::max(x0, 0), run.len);
          x1 = std::max(x0, std::min(x1, run.len));
          for (int x = 0; x < x0; x++) d[x] = p.pad_value;
          if (sw == 1) {
            for (int x = x0; x < x1; x++) d[x] = s[base + x];
          } else if (sw == 2) {
            for (int x = x0; x < x1; x++) d[x] = s[base + 2 * x];
          } else {
            for (int x = x0; x < x1; x++) d[x] = s[base + x * sw];
          }
          for (int x = x1; x < run.len; x++) d[x] = p.pad_value;
        }
        for (int x = width; x < kGemmBlock; x++) dst[x] = 0.f;
      }
    }
  }
  return BLayout();
}

// Pointwise kernels: B is the input channels themselves. Whole blocks are read where they
// lie; only a narrower last block is copied (and zero-filled), so no read passes the end of
// a channel.
NCNN_SIMD_CLONES
BLayout packPointwise(const void* vctx, int j0, int width, int g0, int g1, float* buf,
                      const float** rows) {
  const PackContext& c = *static_cast<const PackContext*>(vctx);
  if (width == kGemmBlock && c.in->cstep <= size_t(INT_MAX)) {
    *rows = static_cast<const float*>(c.in->data) + c.in->cstep * (c.ic0 + g0) + j0;
    BLayout lay;
    lay.row_stride = int(c.in->cstep);
    return lay;
  }
  for (int ic = g0; ic < g1; ic++) {
    const float* src = static_cast<const float*>(c.in->data) + c.in->cstep * (c.ic0 + ic) + j0;
    float* d = buf + size_t(ic - g0) * kGemmBlock;
    if (width == kGemmBlock) {
      for (int x = 0; x < kGemmBlock; x++) d[x] = src[x];
    } else {
      for (int x = 0; x < width; x++) d[x] = src[x];
      for (int x = width; x < kGemmBlock; x++) d[x] = 0.f;
    }
  }
  return BLayout();
}

}  // namespace

void conv2d_gemm(const Mat& in, int ic0, int icn, const PackedA& weight, const float* bias,
                 Mat& out, int oc0, const ConvParams& p, int pl, int pt, const Option& opt) {
  const int outw = out.w, outh = out.h;
  const int n = outw * outh;
  float* c = static_cast<float*>(out.data) + out.cstep * oc0;
  const bool pointwise = p.kernel_w == 1 && p.kernel_h == 1 && p.stride_w == 1 && p.stride_h == 1 &&
                         pl == 0 && pt == 0 && outw == in.w && outh == in.h;
  const PackContext ctx = {&in, ic0, icn, &p, pl, pt, outw, n};
  // Blocks that keep to one output row can use the shared-row layout; worth it unless the
  // narrower last block of each row wastes too much of the kernel. With few output channels
  // the copying dominates, so more waste pays there.
  const int blocks_per_row = (outw + kGemmBlock - 1) / kGemmBlock;
  const int min_use = weight.m <= 32 ? 60 : 85;  // percent of the block width in use
  const bool by_rows =
      !pointwise && shifted_layout_fits(p) && outw * 100 >= blocks_per_row * kGemmBlock * min_use;
  gemm_packed(weight, n, by_rows ? outw : 0, p.kernel_w * p.kernel_h,
              pointwise ? packPointwise : packIm2col, &ctx, bias, c, out.cstep, p.activation, opt);
}

}  // namespace ncnn
