#include "common.h"

#include <cstring>

namespace ncnn {

bool Activation::load(int activation_type, const Mat& params) {
  type = activation_type;
  const float* p = params;
  const int n = params.empty() ? 0 : params.w;
  switch (type) {
    case 0:
    case 4:
    case 5:
      return true;
    case 1:
      p0 = 0.f;
      return true;
    case 2:
      p0 = n >= 1 ? p[0] : 0.f;
      return true;
    case 3:
      if (n < 2) return false;
      p0 = p[0];
      p1 = p[1];
      return true;
    case 6:
      p0 = n >= 1 ? p[0] : 0.2f;
      p1 = n >= 2 ? p[1] : 0.5f;
      return true;
    default:
      return false;
  }
}

NCNN_SIMD_CLONES
static void reluSlope(float* p, size_t n, float slope) {
  if (slope == 0.f) {
    for (size_t i = 0; i < n; i++) p[i] = std::max(p[i], 0.f);
  } else {
    for (size_t i = 0; i < n; i++) p[i] = p[i] < 0.f ? p[i] * slope : p[i];
  }
}

NCNN_SIMD_CLONES
double sum_of(const float* p, size_t n) {
  float lanes[16] = {0};
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int l = 0; l < 16; l++) lanes[l] += p[i + l];
  double s = 0.0;
  for (int l = 0; l < 16; l++) s += lanes[l];
  for (; i < n; i++) s += p[i];
  return s;
}

NCNN_SIMD_CLONES
double squared_deviation(const float* p, size_t n, float mean) {
  float lanes[16] = {0};
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int l = 0; l < 16; l++) {
      const float d = p[i + l] - mean;
      lanes[l] += d * d;
    }
  double s = 0.0;
  for (int l = 0; l < 16; l++) s += lanes[l];
  for (; i < n; i++) s += double(p[i] - mean) * (p[i] - mean);
  return s;
}

NCNN_SIMD_CLONES
void scale_shift(float* p, size_t n, float a, float b) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] * a + b;
}

NCNN_SIMD_CLONES
void sigmoid_inplace(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = 1.f / (1.f + fast_exp(-p[i]));
}

NCNN_SIMD_CLONES
void swish_inplace(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] / (1.f + fast_exp(-p[i]));
}

void Activation::apply(float* p, size_t n) const {
  switch (type) {
    case 1:
    case 2:
      reluSlope(p, n, p0);
      break;
    case 3:
      for (size_t i = 0; i < n; i++) p[i] = std::min(std::max(p[i], p0), p1);
      break;
    case 4:
      sigmoid_inplace(p, n);
      break;
    case 5:
      for (size_t i = 0; i < n; i++) p[i] = p[i] * std::tanh(std::log1p(std::exp(p[i])));
      break;
    case 6:
      for (size_t i = 0; i < n; i++) {
        const float v = p[i] * p0 + p1;
        p[i] = v <= 0.f ? 0.f : (v >= 1.f ? p[i] : p[i] * v);
      }
      break;
    default:
      break;
  }
}

int copy_make_border(const Mat& bottom, Mat& top, int top_pad, int bottom_pad, int left, int right,
                     float value, const Option& opt) {
  const int w = bottom.w, h = bottom.h;
  const int outw = w + left + right, outh = h + top_pad + bottom_pad;
  if (outw <= 0 || outh <= 0) return -1;
  const int channels = bottom.dims == 3 ? bottom.c : 1;
  if (bottom.dims == 3)
    top.create(outw, outh, channels, 4u, opt.blob_allocator);
  else
    top.create(outw, outh, 4u, opt.blob_allocator);
  if (top.empty()) return -100;
  for (int q = 0; q < channels; q++) {
    const float* src = bottom.dims == 3 ? bottom.channel(q) : static_cast<const float*>(bottom);
    float* dst = top.dims == 3 ? top.channel(q) : static_cast<float*>(top);
    for (int y = 0; y < outh; y++) {
      float* row = dst + size_t(outw) * y;
      const int sy = y - top_pad;
      if (sy < 0 || sy >= h) {
        std::fill(row, row + outw, value);
        continue;
      }
      // Negative borders crop: copy source columns [x0, x1) to row + x0 + left.
      const int x0 = std::max(0, -left), x1 = std::min(w, outw - left);
      const float* srow = src + size_t(w) * sy;
      std::fill(row, row + std::max(0, std::min(outw, left)), value);
      if (x1 > x0) memcpy(row + x0 + left, srow + x0, sizeof(float) * size_t(x1 - x0));
      std::fill(row + std::max(0, std::min(outw, left + w)), row + outw, value);
    }
  }
  return 0;
}

}  // namespace ncnn
