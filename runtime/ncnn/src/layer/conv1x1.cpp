#include "conv1x1.h"

#include "gemm.h"

namespace ncnn {

bool conv1x1_fits(const ConvParams& p, int inch) {
  return p.kernel_w == 1 && p.kernel_h == 1 && p.stride_w == 1 && p.stride_h == 1 &&
         p.dilation_w == 1 && p.dilation_h == 1 && p.group == 1 && p.pad_left == 0 &&
         p.pad_right == 0 && p.pad_top == 0 && p.pad_bottom == 0 && inch >= 1;
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

struct Job {
  const float* in;
  size_t ics;
  int inch;
  int act;  // register_activation's
  float p0, p1;
};

// Pixels [i0, i1) of the group's L outputs, 16 at a time.
template <int L>
NCNN_AVX512 void pixels(const Job& j, const DirectGroup& g, size_t i0, size_t i1) {
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  for (size_t i = i0; i < i1; i += 16) {
    const int n = int(std::min<size_t>(16, i1 - i));
    const __mmask16 keep = n == 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
    __m512 acc[L];
    init16<L>(g, acc);
    const float* src = j.in + i;
    const float* wk = g.wt;
    for (int c = 0; c < j.inch; c++, src += j.ics, wk += L) {
      const __m512 x = n == 16 ? _mm512_loadu_ps(src) : _mm512_maskz_loadu_ps(keep, src);
#pragma GCC unroll 16
      for (int k = 0; k < L; k++) acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[k]), x, acc[k]);
    }
    store16<L>(g, acc, i, n, j.act, p0, p1);
  }
}

// As pixels, in blocks of 48 pixels (three vectors) and 8 outputs: each broadcast weight then
// serves three multiply-adds, so the loads no longer keep pace with the products only. Sums
// in the same order as pixels; the pixels past the last whole block go through it.
template <int L>
NCNN_AVX512 void pixelBlocks(const Job& j, const DirectGroup& g, size_t i0, size_t i1) {
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  size_t i = i0;
  for (; i + 48 <= i1; i += 48) {
    for (int h = 0; h < L && h < g.count; h += 8) {
      __m512 acc[3][8];
#pragma GCC unroll 8
      for (int k = 0; k < 8; k++) {
        const __m512 b =
            g.bias && h + k < g.count ? _mm512_set1_ps(g.bias[h + k]) : _mm512_setzero_ps();
        acc[0][k] = acc[1][k] = acc[2][k] = b;
      }
      const float* src = j.in + i;
      const float* wk = g.wt + h;
      for (int c = 0; c < j.inch; c++, src += j.ics, wk += L) {
        const __m512 x0 = _mm512_loadu_ps(src), x1 = _mm512_loadu_ps(src + 16),
                     x2 = _mm512_loadu_ps(src + 32);
#pragma GCC unroll 8
        for (int k = 0; k < 8; k++) {
          const __m512 wv = _mm512_set1_ps(wk[k]);
          acc[0][k] = _mm512_fmadd_ps(wv, x0, acc[0][k]);
          acc[1][k] = _mm512_fmadd_ps(wv, x1, acc[1][k]);
          acc[2][k] = _mm512_fmadd_ps(wv, x2, acc[2][k]);
        }
      }
#pragma GCC unroll 8
      for (int k = 0; k < 8; k++) {
        if (h + k >= g.count) break;
        float* o = g.out + g.ocs * size_t(h + k) + i;
        _mm512_storeu_ps(o, activate16(acc[0][k], j.act, p0, p1));
        _mm512_storeu_ps(o + 16, activate16(acc[1][k], j.act, p0, p1));
        _mm512_storeu_ps(o + 32, activate16(acc[2][k], j.act, p0, p1));
      }
    }
  }
  if (i < i1) pixels<L>(j, g, i, i1);
}

}  // namespace

bool conv1x1_available() { return simd_level() >= 2; }

void pointwise(const float* in, size_t ics, size_t n, const DirectWeights& w, const float* bias,
               const Activation& act, float* out, size_t ocs, const Option& opt) {
  const Job j = {in, ics, w.inch, register_activation(act), act.p0, act.p1};
  const std::vector<DirectGroup> groups = direct_groups(w, 1, bias, out, ocs);
  // Few pixels under many weights (a classifier's last layers, 7x7 to 14x14): the weights
  // would pass through the caches once for every run of pixels, so each group of outputs
  // takes all the pixels instead, its weights in the first-level cache and the input in the
  // second.
  const size_t in_bytes = n * size_t(w.inch) * 4;
  if (in_bytes <= (256u << 10)) {
    parallel_for(int(groups.size()), opt, [&](int gi) {
      const DirectGroup& g = groups[size_t(gi)];
      if (g.lanes == 16)
        pixelBlocks<16>(j, g, 0, n);
      else
        pixelBlocks<8>(j, g, 0, n);
      if (j.act == 0 && act.type != 0)
        for (int k = 0; k < g.count; k++) act.apply(g.out + g.ocs * k, n);
    });
    return;
  }
  // Runs of pixels whose inputs stay in the first-level cache while every group reads them.
  const size_t run = std::max<size_t>(16, std::min<size_t>(1024, (16384 / w.inch) / 16 * 16));
  const int runs = int((n + run - 1) / run);
  parallel_for(runs, opt, [&](int r) {
    const size_t i0 = size_t(r) * run, i1 = std::min(n, i0 + run);
    for (const DirectGroup& g : groups) {
      if (g.lanes == 16)
        pixelBlocks<16>(j, g, i0, i1);
      else
        pixelBlocks<8>(j, g, i0, i1);
      if (j.act == 0 && act.type != 0)
        for (int k = 0; k < g.count; k++) act.apply(g.out + g.ocs * k + i0, i1 - i0);
    }
  });
}

void conv1x1(const Mat& in, const ConvParams& p, const DirectWeights& w, const float* bias,
             Mat& top, const Option& opt) {
  pointwise(static_cast<const float*>(in.data), in.cstep, size_t(in.w) * in.h, w, bias,
            p.activation, static_cast<float*>(top.data), top.cstep, opt);
}

#else

bool conv1x1_available() { return false; }

void pointwise(const float*, size_t, size_t, const DirectWeights&, const float*, const Activation&,
               float*, size_t, const Option&) {}

void conv1x1(const Mat&, const ConvParams&, const DirectWeights&, const float*, Mat&,
             const Option&) {}

#endif

}  // namespace ncnn
