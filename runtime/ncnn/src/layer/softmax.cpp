// Softmax along one axis (numerically stable: the maximum is subtracted first).
#include <cfloat>
#include <cstring>

#include "common.h"
#include "direct_kernels.h"
#include "fusion.h"
#include "gemm.h"

namespace ncnn {

namespace {

// Pixels of one block: the channels' values of a block stay in the first-level cache between
// the maximum, the exponentials and the division.
constexpr size_t kSoftmaxBlock = 64;

// Softmax across c channels (cs floats apart) of the len pixels from p, block by block: the
// maximum (skipping NaN, as std::max does), fast_exp of each difference from it, their sum,
// then each divided by the sum.
NCNN_SIMD_CLONES void channelSoftmax(float* p, size_t cs, int c, size_t len) {
  float mx[kSoftmaxBlock], sum[kSoftmaxBlock];
  for (size_t i0 = 0; i0 < len; i0 += kSoftmaxBlock) {
    const size_t b = std::min(kSoftmaxBlock, len - i0);
    float* blk = p + i0;
    for (size_t i = 0; i < b; i++) mx[i] = -FLT_MAX, sum[i] = 0.f;
    for (int q = 0; q < c; q++) {
      const float* v = blk + cs * size_t(q);
      for (size_t i = 0; i < b; i++) mx[i] = std::max(mx[i], v[i]);
    }
    for (int q = 0; q < c; q++) {
      float* v = blk + cs * size_t(q);
      for (size_t i = 0; i < b; i++) {
        v[i] = fast_exp(v[i] - mx[i]);
        sum[i] += v[i];
      }
    }
    for (int q = 0; q < c; q++) {
      float* v = blk + cs * size_t(q);
      for (size_t i = 0; i < b; i++) v[i] /= sum[i];
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same on sixteen lanes, four vectors a block held in registers; a block's missing pixels
// are masked off, so that every pixel is computed alike wherever a run ends. (The zero-masking
// maximum: the plain one trips GCC 12's uninitialised-value warning.)
NCNN_AVX512 void channelSoftmax16(float* p, size_t cs, int c, size_t len) {
  constexpr int V = int(kSoftmaxBlock / 16);
  for (size_t i0 = 0; i0 < len; i0 += kSoftmaxBlock) {
    const size_t b = std::min(kSoftmaxBlock, len - i0);
    float* blk = p + i0;
    __mmask16 k[V];
    __m512 mx[V], sum[V];
    for (int v = 0; v < V; v++) {
      const size_t from = size_t(v) * 16;
      k[v] = b >= from + 16 ? __mmask16(0xffff)
             : b > from     ? __mmask16((1u << (b - from)) - 1)
                            : __mmask16(0);
      mx[v] = _mm512_set1_ps(-FLT_MAX);
      sum[v] = _mm512_setzero_ps();
    }
    for (int q = 0; q < c; q++) {
      const float* s = blk + cs * size_t(q);
      for (int v = 0; v < V; v++)
        mx[v] = _mm512_maskz_max_ps(0xffff, _mm512_maskz_loadu_ps(k[v], s + 16 * v), mx[v]);
    }
    for (int q = 0; q < c; q++) {
      float* s = blk + cs * size_t(q);
      for (int v = 0; v < V; v++) {
        const __m512 e = exp16(_mm512_sub_ps(_mm512_maskz_loadu_ps(k[v], s + 16 * v), mx[v]));
        _mm512_mask_storeu_ps(s + 16 * v, k[v], e);
        sum[v] = _mm512_add_ps(sum[v], e);
      }
    }
    for (int q = 0; q < c; q++) {
      float* s = blk + cs * size_t(q);
      for (int v = 0; v < V; v++)
        _mm512_mask_storeu_ps(s + 16 * v, k[v],
                              _mm512_div_ps(_mm512_maskz_loadu_ps(k[v], s + 16 * v), sum[v]));
    }
  }
}
#else
void channelSoftmax16(float* p, size_t cs, int c, size_t len) { channelSoftmax(p, cs, c, len); }
#endif

}  // namespace

class Softmax : public Layer, public PixelLayer {
 public:
  Softmax() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    axis_ = pd.get(0, 0);
    return 0;
  }
  // Across the channels of a 3-D blob: each pixel by itself (its lanes masked alike wherever a
  // block starts), as long as runs start at multiples of 16 pixels, as the threads' do.
  int pixel_channels(int inch, int, int) const override {
    return axis_ == 0 || axis_ == -3 ? inch : 0;
  }
  bool pixels_in_place() const override { return true; }
  int forward_pixels(const float* in, size_t ics, int inch, size_t n, float* out, size_t ocs,
                     const Option&) const override {
    if (out != in)
      for (int q = 0; q < inch; q++)
        std::memcpy(out + ocs * size_t(q), in + ics * size_t(q), sizeof(float) * n);
    if (simd_level() >= 2)
      channelSoftmax16(out, ocs, inch, n);
    else
      channelSoftmax(out, ocs, inch, n);
    return 0;
  }

  int forward_inplace(Mat& m, const Option& opt) const override {
    const std::vector<int> shape = outer_shape(m);
    const int dims = int(shape.size());
    const int axis = axis_ < 0 ? axis_ + dims : axis_;
    if (axis < 0 || axis >= dims) return -1;
    if (dims >= 3 && axis == 0) {
      // Across channels, pixel by pixel, each thread over a run of pixels of its own (one run,
      // the whole plane, at one thread). Each pixel's arithmetic is the same in any run.
      const size_t n = plane_size(m);
      const int runs = int(std::min<size_t>(size_t(std::max(1, opt.num_threads)), n / 64 + 1));
      float* base = channel_ptr(m, 0);
      const size_t cs = m.cstep;
      const bool wide = simd_level() >= 2;
      parallel_for(runs, opt, [&](int r) {
        const size_t i0 = n * size_t(r) / size_t(runs) / 16 * 16;
        const size_t i1 = r + 1 == runs ? n : n * size_t(r + 1) / size_t(runs) / 16 * 16;
        if (wide)
          channelSoftmax16(base + i0, cs, m.c, i1 - i0);
        else
          channelSoftmax(base + i0, cs, m.c, i1 - i0);
      });
      return 0;
    }
    // Inside each channel plane: outer x axis x inner.
    const int first = dims >= 3 ? 1 : 0;
    size_t outer = 1, inner = 1;
    for (int k = first; k < axis; k++) outer *= size_t(shape[k]);
    for (int k = axis + 1; k < dims; k++) inner *= size_t(shape[k]);
    const size_t len = size_t(shape[axis]);
    for_each_channel(m, opt, [&](float* p, size_t) {
      for (size_t o = 0; o < outer; o++) {
        for (size_t in = 0; in < inner; in++) {
          float* v = p + o * len * inner + in;
          float mx = -FLT_MAX;
          for (size_t i = 0; i < len; i++) mx = std::max(mx, v[i * inner]);
          float sum = 0.f;
          for (size_t i = 0; i < len; i++) {
            v[i * inner] = std::exp(v[i * inner] - mx);
            sum += v[i * inner];
          }
          for (size_t i = 0; i < len; i++) v[i * inner] /= sum;
        }
      }
    });
    return 0;
  }

 private:
  int axis_ = 0;
};

DEFINE_LAYER_CREATOR(Softmax)

}  // namespace ncnn
