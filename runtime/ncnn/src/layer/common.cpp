/*
 * Numeric kernels shared by the layers, and the activations that a layer can apply to its own
 * output. An Activation is first loaded from parameters, then applied in place, branching on its
 * type once per run of floats rather than per element. Sigmoid and swish choose between 16-lane,
 * 8-lane and portable loops at run time, and their hand-written vector forms share one template.
 */
#include "common.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "direct_kernels.h"
#include "elementwise.h"
#include "gemm.h"

namespace ncnn {

// An absent slope counts as 0 and absent hard swish parameters get defaults, but a clip needs both
// its bounds. kActivationSwish falls to the default case and is refused, so it has to be set on
// type directly.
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
double sum_of(const float* p, size_t n) {
  float lanes[16] = {0};
  size_t i = 0;
  // For n = 35 the lanes take 32 elements and the last loop adds the other 3 straight into the
  // double.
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

// The pointer holds until this thread asks for the same slot with a larger n, which may move the
// buffer. Old contents stay in place, so callers must not expect zeros.
float* thread_scratch(ScratchSlot slot, size_t n) {
  thread_local std::vector<float> kept[kScratchSlots];
  std::vector<float>& v = kept[slot];
  if (v.size() < n) v.resize(n);
  return v.data();
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// fast_exp on eight lanes.
__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
  using C = ExpConst;
  x = _mm256_min_ps(_mm256_set1_ps(C::kMax), _mm256_max_ps(_mm256_set1_ps(C::kMin), x));
  const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(C::kLog2e)),
                                   _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  // ln 2 is subtracted in two parts, because a single float constant would lose low digits of r
  // when n is large.
  __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(C::kLn2Hi), x);
  r = _mm256_fnmadd_ps(n, _mm256_set1_ps(C::kLn2Lo), r);
  __m256 p = _mm256_set1_ps(C::kP0);
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(C::kP1));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(C::kP2));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(C::kP3));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(C::kP4));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(C::kP5));
  p = _mm256_fmadd_ps(_mm256_mul_ps(p, r), r, _mm256_add_ps(r, _mm256_set1_ps(1.f)));
  // Builds 2^n by placing n + 127 in the exponent field: n = 3 gives 130, the bits of 8.0. At the
  // lower clamp n is -126 and the field 1, still a normal number.
  const __m256i bits =
      _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
  return _mm256_mul_ps(p, _mm256_castsi256_ps(bits));
}

template <bool Swish>
__attribute__((target("avx2,fma"))) void logisticAvx2(float* p, size_t n) {
  const __m256 one = _mm256_set1_ps(1.f);
  const __m256 neg = _mm256_set1_ps(-0.f);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(p + i);
    const __m256 d = _mm256_add_ps(one, exp8(_mm256_xor_ps(x, neg)));
    // Swish is x times the sigmoid, so only the numerator differs: x = 0 gives 0.5 for sigmoid and
    // 0 for swish.
    _mm256_storeu_ps(p + i, _mm256_div_ps(Swish ? x : one, d));
  }
  for (; i < n; i++) p[i] = (Swish ? p[i] : 1.f) / (1.f + fast_exp(-p[i]));
}

// Sixteen lanes at a time halve the instructions of the exponential; the rest of the row
// goes through the eight-lane loop.
template <bool Swish>
__attribute__((target("avx512f,avx2,fma"))) void logisticAvx512(float* p, size_t n) {
  const __m512 one = _mm512_set1_ps(1.f);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512 x = _mm512_loadu_ps(p + i);
    const __m512 d = _mm512_add_ps(one, exp16(_mm512_sub_ps(_mm512_setzero_ps(), x)));
    _mm512_storeu_ps(p + i, _mm512_div_ps(Swish ? x : one, d));
  }
  // For n = 30, 16 elements are done above, 8 in the eight-lane loop and 6 by its scalar tail.
  logisticAvx2<Swish>(p + i, n - i);
}

// Both features are required, since exp8 uses fused multiply-adds as well as AVX2; the answer is
// worked out once and kept.
bool hasAvx2Fma() {
  static const bool ok = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return ok;
}
#endif

}  // namespace

void sigmoid_inplace(float* p, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_level() >= 2) return logisticAvx512<false>(p, n);
  if (hasAvx2Fma() && simd_enabled()) return logisticAvx2<false>(p, n);
#endif
  logistic_rows(p, n);
}

void swish_inplace(float* p, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_level() >= 2) return logisticAvx512<true>(p, n);
  if (hasAvx2Fma() && simd_enabled()) return logisticAvx2<true>(p, n);
#endif
  swish_rows(p, n);
}

void Activation::apply(float* p, size_t n) const {
  switch (type) {
    case 1:
    case 2:
      // A leaky ReLU with slope 0 is a plain ReLU, so it shares that loop.
      if (p0 == 0.f)
        relu_rows(p, n);
      else
        leaky_relu_rows(p, n, p0);
      break;
    case 3:
      clip_rows(p, n, p0, p1);
      break;
    case 4:
      sigmoid_inplace(p, n);
      break;
    case 5:
      mish_rows(p, n);
      break;
    case 6:
      hard_swish_fused_rows(p, n, p0, p1);
      break;
    case kActivationSwish:
      swish_inplace(p, n);
      break;
    // Type 0 ends here and leaves the values untouched.
    default:
      break;
  }
}

}  // namespace ncnn
