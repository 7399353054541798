#pragma once
// What the direct AVX-512 convolution kernels share: their weights in groups of 16 outputs
// (then one of 8), a group's place in the layer's output, and the clamping activations applied
// in registers.
#include <vector>

#include "common.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

struct DirectWeights {
  // Groups of 16 outputs, then one of 8 (zero-padded past the last output) if any are left,
  // each [inch][taps][lanes].
  std::vector<float> data;
  int inch = 0, outch = 0;
};

// Outputs in the group that starts with `left` outputs still to place: 16, or 8 for the rest.
inline int direct_lanes(int left) { return left >= 16 ? 16 : 8; }

// weight: [outch][inch][taps], as the .bin stores a convolution's.
void pack_direct(const float* weight, int outch, int inch, int taps, DirectWeights* out);

// One group of a layer's outputs.
struct DirectGroup {
  const float* wt;    // the group's weights [inch][taps][lanes]
  const float* bias;  // its biases (count of them), or null
  float* out;         // its first output channel
  size_t ocs;         // floats from one output channel to the next
  int lanes;          // 16 or 8 outputs at once
  int count;          // of which exist (the rest have zero weights)
};

// The groups of w over the output channels from out on, ocs floats apart. bias may be null.
std::vector<DirectGroup> direct_groups(const DirectWeights& w, int taps, const float* bias,
                                       float* out, size_t ocs);

// The activations the kernels apply in registers: 1 ReLU, 2 leaky ReLU, 3 clip, 4 sigmoid and
// a following Swish; 0 for none and for those applied to the stored outputs afterwards.
inline int register_activation(const Activation& act) {
  return (act.type >= 1 && act.type <= 4) || act.type == kActivationSwish ? act.type : 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define NCNN_AVX512 __attribute__((target("avx512f,avx2,fma")))

// fast_exp on sixteen lanes. (GCC 12 warns about the undefined vector inside its own
// _mm512_max_ps / _mm512_min_ps.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) inline __m512 exp16(__m512 x) {
  using C = ExpConst;
  x = _mm512_min_ps(_mm512_set1_ps(C::kMax), _mm512_max_ps(_mm512_set1_ps(C::kMin), x));
  const __m512 n = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(C::kLog2e)),
                                        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512 r = _mm512_fnmadd_ps(n, _mm512_set1_ps(C::kLn2Hi), x);
  r = _mm512_fnmadd_ps(n, _mm512_set1_ps(C::kLn2Lo), r);
  __m512 p = _mm512_set1_ps(C::kP0);
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(C::kP1));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(C::kP2));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(C::kP3));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(C::kP4));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(C::kP5));
  p = _mm512_fmadd_ps(_mm512_mul_ps(p, r), r, _mm512_add_ps(r, _mm512_set1_ps(1.f)));
  const __m512i bits =
      _mm512_slli_epi32(_mm512_add_epi32(_mm512_cvtps_epi32(n), _mm512_set1_epi32(127)), 23);
  return _mm512_mul_ps(p, _mm512_castsi512_ps(bits));
}
#pragma GCC diagnostic pop

// The register activation of a vector, as the GEMM's epilogues and Activation::apply do it:
// ReLU takes NaN to 0, the others keep it. (The zero-masking forms: the plain ones trip GCC 12's
// uninitialised-value warning.)
NCNN_AVX512 inline __m512 activate16(__m512 v, int act, __m512 p0, __m512 p1) {
  const __m512 zero = _mm512_setzero_ps();
  if (act == 1) return _mm512_maskz_max_ps(0xffff, v, zero);
  if (act == 2) return _mm512_mask_mul_ps(v, _mm512_cmp_ps_mask(v, zero, _CMP_NGT_UQ), v, p0);
  if (act == 3) return _mm512_maskz_min_ps(0xffff, p1, _mm512_maskz_max_ps(0xffff, p0, v));
  if (act == 4 || act == kActivationSwish) {
    const __m512 one = _mm512_set1_ps(1.f);
    const __m512 d = _mm512_add_ps(one, exp16(_mm512_sub_ps(zero, v)));
    // (A reciprocal estimate and a Newton step instead of the division was slower here.)
    return _mm512_div_ps(act == 4 ? one : v, d);
  }
  return v;
}

// The group's accumulators set to its biases (zero past its count, or without biases).
template <int L>
NCNN_AVX512 inline void init16(const DirectGroup& g, __m512* acc) {
#pragma GCC unroll 16
  for (int k = 0; k < L; k++)
    acc[k] = g.bias && k < g.count ? _mm512_set1_ps(g.bias[k]) : _mm512_setzero_ps();
}

// The group's outputs that exist, activated, at offset at of each output channel: all 16 lanes
// of a vector, or the first n.
template <int L>
NCNN_AVX512 inline void store16(const DirectGroup& g, const __m512* acc, size_t at, int n, int act,
                                __m512 p0, __m512 p1) {
  const __mmask16 keep = n >= 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
  float* o = g.out + at;
#pragma GCC unroll 16
  for (int k = 0; k < L; k++) {
    if (k >= g.count) break;
    const __m512 v = activate16(acc[k], act, p0, p1);
    if (n >= 16)
      _mm512_storeu_ps(o + g.ocs * k, v);
    else
      _mm512_mask_storeu_ps(o + g.ocs * k, keep, v);
  }
}

// Lanes j of a 16-float load at column x (of a row w wide) that lie inside the row.
inline __mmask16 lanes_inside(int x, int w) {
  const int lo = x < 0 ? -x : 0, hi = w - x < 16 ? w - x : 16;
  if (hi <= lo) return 0;
  return __mmask16(((1u << hi) - 1u) & ~((1u << lo) - 1u));
}

// The first n lanes of a vector (none for n <= 0, all for n >= 16).
inline __mmask16 lanes_first(int n) { return lanes_inside(0, n); }
#endif

}  // namespace ncnn
