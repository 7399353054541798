#include "conv3x3s2.h"

#include <cstdint>

#include "gemm.h"

namespace ncnn {

bool conv3x3s2_fits(const ConvParams& p, int inch, bool weights_finite) {
  // Skipped kernel rows above and below the picture read only zero padding, which adds
  // nothing to a sum of finite products.
  return p.kernel_w == 3 && p.kernel_h == 3 && p.stride_w == 2 && p.stride_h == 2 &&
         p.dilation_w == 1 && p.dilation_h == 1 && p.group == 1 && inch >= 1 && inch <= 256 &&
         p.pad_value == 0.f && weights_finite;
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// The 16 floats of row from column x on, zero outside [0, w). Masked-off lanes are not read.
NCNN_AVX512 inline __m512 loadRow(const float* row, int x, int w) {
  const __mmask16 m = lanes_inside(x, w);
  const float* at = reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(row) +
                                                   static_cast<intptr_t>(x) * 4);
  return m == 0xffff ? _mm512_loadu_ps(at) : _mm512_maskz_loadu_ps(m, at);
}

// Output rows (or pairs) ahead of the one being made whose input rows are prefetched.
constexpr int kAhead = 2;

struct RowJob {
  const Mat* in;
  int pl, pt, outw, outh;
  int act;  // register_activation's
  float p0, p1;
};

// Output row oy of L outputs (R == 1), or rows oy and oy + 1 of an 8-column output (R == 2:
// 8 lanes each). For each run of 16 output columns, kernel column kx reads input columns
// 2 * ox - pl + kx, which are the even (kx 0, 2) or odd (kx 1) lanes of two 16-float loads:
// neighbouring ones of one row, or the same columns of the two rows.
template <int L, int R>
NCNN_AVX512 void outputRows(const RowJob& j, const DirectGroup& g, int oy) {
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
    init16<L>(g, acc);
    const int x0 = 2 * ox0 - j.pl;
    // The input rows that the output row (or pair) kAhead further down reads first: a
    // picture is cold in a network, and without this the loads wait on memory. (Prefetches
    // never fault; the addresses are formed as integers.)
    const int ya = iy0 + 2 * kAhead * R + 1;
    if (x0 + 32 > 0)
      for (int c = 0; c < inch; c++)
        for (int y = std::max(0, ya); y < std::min(h, ya + 2 * R); y++) {
          const uintptr_t at = reinterpret_cast<uintptr_t>(in.data) +
                               (in.cstep * c + size_t(w) * y + size_t(std::max(0, x0))) * 4;
          _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(at + 64), _MM_HINT_T0);
        }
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
        const float* wk = g.wt + (size_t(c) * 9 + size_t(ky) * 3) * L;
#pragma GCC unroll 16
        for (int k = 0; k < L; k++) {
          acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[k]), t0, acc[k]);
          acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[L + k]), t1, acc[k]);
          acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[2 * L + k]), t2, acc[k]);
        }
      }
    }
    const int n = R == 2 ? (second ? 16 : 8) : std::min(16, j.outw - ox0);
    store16<L>(g, acc, size_t(oy) * j.outw + ox0, n, j.act, p0, p1);
  }
}

}  // namespace

bool conv3x3s2_available() { return simd_level() >= 2; }

void conv3x3s2(const ConvGeometry& g, const ConvParams& p, const DirectWeights& w,
               const float* bias, Mat& top, const Option& opt) {
  const Activation& act = p.activation;
  const RowJob j = {&g.in, g.pl, g.pt, g.outw, g.outh, register_activation(act), act.p0, act.p1};
  const std::vector<DirectGroup> groups =
      direct_groups(w, 9, bias, static_cast<float*>(top.data), top.cstep);
  // 8 columns: two output rows to a vector.
  const int rows = g.outw == 8 ? 2 : 1;
  parallel_for((g.outh + rows - 1) / rows, opt, [&](int job) {
    const int oy = job * rows;
    const int n = std::min(rows, g.outh - oy) * g.outw;
    for (const DirectGroup& dg : groups) {
      if (rows == 2)
        dg.lanes == 16 ? outputRows<16, 2>(j, dg, oy) : outputRows<8, 2>(j, dg, oy);
      else
        dg.lanes == 16 ? outputRows<16, 1>(j, dg, oy) : outputRows<8, 1>(j, dg, oy);
      if (j.act == 0 && act.type != 0)
        for (int k = 0; k < dg.count; k++) act.apply(dg.out + dg.ocs * k + size_t(oy) * g.outw, n);
    }
  });
}

#else

bool conv3x3s2_available() { return false; }

void conv3x3s2(const ConvGeometry&, const ConvParams&, const DirectWeights&, const float*, Mat&,
               const Option&) {}

#endif

}  // namespace ncnn
