#include "conv3x3s2.h"

#include <cstdint>

#include "gemm.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

bool conv3x3s2_fits(const ConvParams& p, int inch, bool weights_finite) {
  // Skipped kernel rows above and below the picture read only zero padding, which adds
  // nothing to a sum of finite products.
  return p.kernel_w == 3 && p.kernel_h == 3 && p.stride_w == 2 && p.stride_h == 2 &&
         p.dilation_w == 1 && p.dilation_h == 1 && p.group == 1 && inch >= 1 && inch <= 256 &&
         p.pad_value == 0.f && weights_finite;
}

void conv3x3s2_pack(const float* weight, int outch, int inch, Conv3x3s2Weights* out) {
  out->inch = inch;
  out->outch = outch;
  out->data.assign(size_t(outch + 7) / 8 * 8 * inch * 9, 0.f);
  float* d = out->data.data();
  for (int o0 = 0; o0 < outch;) {
    const int lanes = outch - o0 >= 16 ? 16 : 8;
    for (int c = 0; c < inch; c++)
      for (int t = 0; t < 9; t++)
        for (int j = 0; j < lanes; j++, d++)
          if (o0 + j < outch) *d = weight[(size_t(o0 + j) * inch + c) * 9 + t];
    o0 += lanes;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

#define NCNN_AVX512 __attribute__((target("avx512f,avx2,fma")))

// Lanes j of a 16-float load at column x (of a row w wide) that lie inside the row.
NCNN_AVX512 inline __mmask16 inside(int x, int w) {
  const int lo = std::max(0, -x), hi = std::min(16, w - x);
  if (hi <= lo) return 0;
  return __mmask16(((1u << hi) - 1u) & ~((1u << lo) - 1u));
}

// The 16 floats of row from column x on, zero outside [0, w). Masked-off lanes are not read.
NCNN_AVX512 inline __m512 loadRow(const float* row, int x, int w) {
  const __mmask16 m = inside(x, w);
  const float* at = reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(row) +
                                                   static_cast<intptr_t>(x) * 4);
  return m == 0xffff ? _mm512_loadu_ps(at) : _mm512_maskz_loadu_ps(m, at);
}

struct RowJob {
  const Mat* in;
  int pl, pt, outw, outh;
  const float* wt;    // this group's weights [inch][9][L]
  const float* bias;  // this group's L biases, or null
  float* out;         // the group's first output channel
  size_t ocs;
  int lanes;  // 16 or 8 outputs at once
  int count;  // of which exist (the rest have zero weights)
  int act;    // 0 none, 1 ReLU, 2 leaky ReLU, 3 clip (the rest applied afterwards)
  float p0, p1;
};

// Output row oy of L outputs (R == 1), or rows oy and oy + 1 of an 8-column output (R == 2:
// 8 lanes each). For each run of 16 output columns, kernel column kx reads input columns
// 2 * ox - pl + kx, which are the even (kx 0, 2) or odd (kx 1) lanes of two 16-float loads:
// neighbouring ones of one row, or the same columns of the two rows.
template <int L, int R>
NCNN_AVX512 void outputRows(const RowJob& j, int oy) {
  const Mat& in = *j.in;
  const int w = in.w, h = in.h, inch = in.c;
  const int iy0 = 2 * oy - j.pt;
  // The second row of a pair, if there is one, reads two input rows further down.
  const bool second = R == 2 && oy + 1 < j.outh;
  const int ky0 = std::max(0, -iy0 - (R == 2 ? 2 : 0)), ky1 = std::min(3, h - iy0);
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const __m512 zero = _mm512_setzero_ps(), p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  for (int ox0 = 0; ox0 < j.outw; ox0 += 16) {
    __m512 acc[L];
#pragma GCC unroll 16
    for (int k = 0; k < L; k++) acc[k] = j.bias && k < j.count ? _mm512_set1_ps(j.bias[k]) : zero;
    const int x0 = 2 * ox0 - j.pl;
    for (int c = 0; c < inch; c++) {
      const float* plane = static_cast<const float*>(in.data) + in.cstep * c;
      for (int ky = ky0; ky < ky1; ky++) {
        __m512 a, b, x2a, x2b;
        const int ya = iy0 + ky;
        if constexpr (R == 1) {
          const float* row = plane + size_t(w) * ya;
          a = loadRow(row, x0, w), b = loadRow(row, x0 + 16, w);
          x2a = loadRow(row, x0 + 2, w), x2b = loadRow(row, x0 + 18, w);
        } else {
          const int yb = ya + 2;
          const bool in_a = ya >= 0, in_b = second && yb < h;
          a = in_a ? loadRow(plane + size_t(w) * ya, x0, w) : zero;
          x2a = in_a ? loadRow(plane + size_t(w) * ya, x0 + 2, w) : zero;
          b = in_b ? loadRow(plane + size_t(w) * yb, x0, w) : zero;
          x2b = in_b ? loadRow(plane + size_t(w) * yb, x0 + 2, w) : zero;
        }
        const __m512 t0 = _mm512_permutex2var_ps(a, even, b);
        const __m512 t1 = _mm512_permutex2var_ps(a, odd, b);
        const __m512 t2 = _mm512_permutex2var_ps(x2a, even, x2b);
        const float* wk = j.wt + (size_t(c) * 9 + size_t(ky) * 3) * L;
#pragma GCC unroll 16
        for (int k = 0; k < L; k++) {
          acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[k]), t0, acc[k]);
          acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[L + k]), t1, acc[k]);
          acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[2 * L + k]), t2, acc[k]);
        }
      }
    }
    const int n = R == 2 ? (second ? 16 : 8) : std::min(16, j.outw - ox0);
    const __mmask16 keep = n == 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
    float* o = j.out + size_t(oy) * j.outw + ox0;
#pragma GCC unroll 16
    for (int k = 0; k < L; k++) {
      if (k >= j.count) break;
      __m512 v = acc[k];
      // As the GEMM's epilogues: ReLU takes NaN to 0, the others keep it. (The zero-masking
      // forms: the plain ones trip GCC 12's uninitialised-value warning.)
      if (j.act == 1) v = _mm512_maskz_max_ps(0xffff, v, zero);
      if (j.act == 2) v = _mm512_mask_mul_ps(v, _mm512_cmp_ps_mask(v, zero, _CMP_NGT_UQ), v, p0);
      if (j.act == 3) v = _mm512_maskz_min_ps(0xffff, p1, _mm512_maskz_max_ps(0xffff, p0, v));
      if (n == 16)
        _mm512_storeu_ps(o + j.ocs * k, v);
      else
        _mm512_mask_storeu_ps(o + j.ocs * k, keep, v);
    }
  }
}

}  // namespace

bool conv3x3s2_available() { return simd_level() >= 2; }

void conv3x3s2(const ConvGeometry& g, const ConvParams& p, const Conv3x3s2Weights& w,
               const float* bias, Mat& top, const Option& opt) {
  const Activation& act = p.activation;
  const bool in_registers = act.type >= 1 && act.type <= 3;
  std::vector<RowJob> groups;
  size_t off = 0;
  for (int o0 = 0; o0 < w.outch;) {
    const int lanes = w.outch - o0 >= 16 ? 16 : 8;
    RowJob j;
    j.in = &g.in;
    j.pl = g.pl;
    j.pt = g.pt;
    j.outw = g.outw;
    j.outh = g.outh;
    j.wt = w.data.data() + off;
    j.bias = bias ? bias + o0 : nullptr;
    j.out = static_cast<float*>(top.data) + top.cstep * o0;
    j.ocs = top.cstep;
    j.lanes = lanes;
    j.count = std::min(lanes, w.outch - o0);
    j.act = in_registers ? act.type : 0;
    j.p0 = act.p0;
    j.p1 = act.p1;
    groups.push_back(j);
    off += size_t(lanes) * w.inch * 9;
    o0 += lanes;
  }
  // 8 columns: two output rows to a vector.
  const int rows = g.outw == 8 ? 2 : 1;
  parallel_for((g.outh + rows - 1) / rows, opt, [&](int job) {
    const int oy = job * rows;
    const int n = std::min(rows, g.outh - oy) * g.outw;
    for (size_t gi = 0; gi < groups.size(); gi++) {
      const RowJob& j = groups[gi];
      if (rows == 2)
        j.lanes == 16 ? outputRows<16, 2>(j, oy) : outputRows<8, 2>(j, oy);
      else
        j.lanes == 16 ? outputRows<16, 1>(j, oy) : outputRows<8, 1>(j, oy);
      if (!in_registers && act.type != 0)
        for (int k = 0; k < j.count; k++) act.apply(j.out + j.ocs * k + size_t(oy) * g.outw, n);
    }
  });
}

#else

bool conv3x3s2_available() { return false; }

void conv3x3s2(const ConvGeometry&, const ConvParams&, const Conv3x3s2Weights&, const float*, Mat&,
               const Option&) {}

#endif

}  // namespace ncnn
