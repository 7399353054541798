#include "conv_common.h"

#include <cblas.h>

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

// Rows of the column matrix for input channels [ic0, ic0 + icn): row (ic, ky, kx), one column
// per output pixel.
NCNN_SIMD_CLONES
void im2col(const Mat& in, int ic0, int icn, const ConvParams& p, int pl, int pt, int outw,
            int outh, float* col) {
  const int w = in.w, h = in.h;
  const size_t n = size_t(outw) * outh;
  for (int ic = 0; ic < icn; ic++) {
    const float* src = static_cast<const float*>(in.data) + in.cstep * (ic0 + ic);
    for (int ky = 0; ky < p.kernel_h; ky++) {
      for (int kx = 0; kx < p.kernel_w; kx++) {
        float* dst = col + n * ((size_t(ic) * p.kernel_h + ky) * p.kernel_w + kx);
        // Output columns whose input column lies inside the picture: [x0, x1).
        const int offx = kx * p.dilation_w - pl;
        int x0 = offx >= 0 ? 0 : (-offx + p.stride_w - 1) / p.stride_w;
        int x1 = (w - offx + p.stride_w - 1) / p.stride_w;
        x0 = std::min(x0, outw);
        x1 = std::max(x0, std::min(x1, outw));
        for (int oy = 0; oy < outh; oy++) {
          float* d = dst + size_t(outw) * oy;
          const int iy = oy * p.stride_h + ky * p.dilation_h - pt;
          if (iy < 0 || iy >= h) {
            std::fill(d, d + outw, p.pad_value);
            continue;
          }
          const float* s = src + size_t(w) * iy;
          for (int x = 0; x < x0; x++) d[x] = p.pad_value;
          if (p.stride_w == 1) {
            if (x1 > x0) memcpy(d + x0, s + x0 + offx, sizeof(float) * size_t(x1 - x0));
          } else {
            const int sw = p.stride_w;
            for (int x = x0; x < x1; x++) d[x] = s[x * sw + offx];
          }
          for (int x = x1; x < outw; x++) d[x] = p.pad_value;
        }
      }
    }
  }
}

}  // namespace

void conv2d_sgemm(const Mat& in, int ic0, int icn, const float* weight, const float* bias, Mat& out,
                  int oc0, int ocn, const ConvParams& p, int pl, int pt, const Option& opt) {
  const int outw = out.w, outh = out.h;
  const int n = outw * outh;
  const int k = icn * p.kernel_w * p.kernel_h;
  float* c = static_cast<float*>(out.data) + out.cstep * oc0;
  for (int o = 0; o < ocn; o++) {
    float* row = c + out.cstep * o;
    std::fill(row, row + n, bias ? bias[o] : 0.f);
  }
  const bool pointwise = p.kernel_w == 1 && p.kernel_h == 1 && p.stride_w == 1 && p.stride_h == 1 &&
                         pl == 0 && pt == 0 && outw == in.w && outh == in.h;
  const float* b;
  int ldb;
  std::vector<float> col;
  if (pointwise) {
    b = static_cast<const float*>(in.data) + in.cstep * ic0;
    ldb = int(in.cstep);
  } else {
    col.resize(size_t(k) * n);
    im2col(in, ic0, icn, p, pl, pt, outw, outh, col.data());
    b = col.data();
    ldb = n;
  }
  // Split the output columns between threads; each runs a serial SGEMM on its slice.
  const int threads = std::max(1, std::min(opt.num_threads, n / 256));
  const int chunk = (n + threads - 1) / threads;
  parallel_for(threads, opt, [&](int t) {
    const int j0 = t * chunk, j1 = std::min(n, j0 + chunk);
    if (j1 <= j0) return;
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, ocn, j1 - j0, k, 1.f, weight, k, b + j0,
                ldb, 1.f, c + j0, int(out.cstep));
  });
  if (p.activation.type != 0) {
    for (int o = 0; o < ocn; o++) p.activation.apply(c + out.cstep * o, size_t(n));
  }
}

}  // namespace ncnn
