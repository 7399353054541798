#include "elementwise.h"

#include <cstdint>

#include "gemm.h"

// These loops have a third form where the processor has AVX-512: sixteen lanes of the same
// operations (this file fuses no multiply-add), so the same values at half the instructions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ELEMENTWISE_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define ELEMENTWISE_CLONES
#endif

namespace ncnn {

ELEMENTWISE_CLONES
void relu_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = std::max(p[i], 0.f);
}

ELEMENTWISE_CLONES
void leaky_relu_rows(float* p, size_t n, float slope) {
  for (size_t i = 0; i < n; i++) {
    const float x = p[i], m = x * slope;
    p[i] = x < 0.f ? m : x;
  }
}

ELEMENTWISE_CLONES
void clip_rows(float* p, size_t n, float lo, float hi) {
  for (size_t i = 0; i < n; i++) p[i] = std::min(std::max(p[i], lo), hi);
}

ELEMENTWISE_CLONES
void scale_rows(float* p, size_t n, float s) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] * s;
}

ELEMENTWISE_CLONES
void hard_sigmoid_rows(float* p, size_t n, float a, float b) {
  for (size_t i = 0; i < n; i++) p[i] = std::min(std::max(p[i] * a + b, 0.f), 1.f);
}

ELEMENTWISE_CLONES
void hard_swish_rows(float* p, size_t n, float a, float b) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] * std::min(std::max(p[i] * a + b, 0.f), 1.f);
}

ELEMENTWISE_CLONES
void hard_swish_fused_rows(float* p, size_t n, float a, float b) {
  for (size_t i = 0; i < n; i++) {
    // x * 1 is x (NaN and infinities too), and min keeps a NaN v.
    const float x = p[i], v = x * a + b, r = x * std::min(v, 1.f);
    p[i] = v <= 0.f ? 0.f : r;
  }
}

namespace {

// x = n ln2 + r for an x already clamped: exp(r) by fast_exp's polynomial, and x * log2(e)
// + 1.5 * 2^23, whose low bits hold n.
struct ExpSplit {
  float p, shifted;
};
__attribute__((always_inline)) inline ExpSplit exp_split(float x) {
  using C = ExpConst;
  const float kShift = 12582912.f;  // 1.5 * 2^23, bits 0x4b400000
  const float shifted = x * C::kLog2e + kShift;
  const float n = shifted - kShift;
  const float r = (x - n * C::kLn2Hi) - n * C::kLn2Lo;
  float p = C::kP0;
  p = p * r + C::kP1;
  p = p * r + C::kP2;
  p = p * r + C::kP3;
  p = p * r + C::kP4;
  p = p * r + C::kP5;
  p = p * r * r + r + 1.f;
  return {p, shifted};
}

// fast_exp without its two scalar steps: nearbyint(x * log2(e)) is taken by adding 1.5 * 2^23,
// which leaves that integer (halves to even) in the sum's low bits as long as it is below 2^22
// in size (the clamp keeps it within 128), and the integer is read from those bits instead of
// converted. The same floats in the same order, so the same result bit for bit; a NaN makes p
// NaN, whatever the bits.
inline float exp_lanes(float x) {
  using C = ExpConst;
  const ExpSplit e = exp_split(std::min(std::max(x, C::kMin), C::kMax));
  const uint32_t bits = (__builtin_bit_cast(uint32_t, e.shifted) - 0x4b400000u + 127u) << 23;
  return e.p * __builtin_bit_cast(float, bits);
}

// exp(x) over the whole float range, as the C library's expf but to about 2 ulp: exp_lanes' steps
// with x clamped only where the result is 0 or infinite anyway, and 2^n applied as two halves
// so that each stays a normal float (their product then rounds into the subnormals or
// overflows as it should).
inline float exp_full(float x) {
  const ExpSplit e = exp_split(std::min(std::max(x, -104.f), 89.f));
  const float p = e.p;
  const int32_t k = int32_t(__builtin_bit_cast(uint32_t, e.shifted) - 0x4b400000u);
  const int32_t k1 = k / 2, k2 = k - k1;  // each within [-75, 75]
  const float s1 = __builtin_bit_cast(float, uint32_t(k1 + 127) << 23);
  const float s2 = __builtin_bit_cast(float, uint32_t(k2 + 127) << 23);
  return p * s1 * s2;
}

// tanh(x) to a few ulp: below |x| = 0.5 its series (alternating, cut where the next term is
// below 1e-8 of the sum), above it 1 - 2 / (exp(2|x|) + 1); signed as x, so -0 stays -0, and
// infinities give +-1 and NaN NaN.
inline float tanh_lanes(float x) {
  const float a = std::fabs(x), a2 = a * a;
  float s = -929569.f / 638512875.f;
  s = s * a2 + 21844.f / 6081075.f;
  s = s * a2 - 1382.f / 155925.f;
  s = s * a2 + 62.f / 2835.f;
  s = s * a2 - 17.f / 315.f;
  s = s * a2 + 2.f / 15.f;
  s = s * a2 - 1.f / 3.f;
  const float small = a + a * a2 * s;
  const float large = 1.f - 2.f / (exp_lanes(a + a) + 1.f);
  return std::copysign(a < 0.5f ? small : large, x);
}

// x * tanh(log(1 + exp(x))), with e = exp(x): tanh(log(1 + e)) = u / (u + 2), u = e (e + 2);
// which is 1 in float from x = 20 on (where u would overflow later). Below -104, where even
// exp(x) rounds to 0, the product is -0 (the C library's form gave NaN at -infinity).
inline float mish_lanes(float x) {
  const float e = exp_full(std::min(x, 20.f));
  const float u = e * (e + 2.f);
  const float m = x * (u / (u + 2.f));
  return x < -104.f ? -0.f : m;
}

// nearbyint in the default rounding mode: below 2^23, adding and taking away 2^23 leaves the
// nearest integer (halves to even); from 2^23 on every float is one already, and NaN stays.
// The sign is put back so that -0.3 gives -0.
inline float round_even(float x) {
  const float a = std::fabs(x);
  const float r = std::copysign((a + 8388608.f) - 8388608.f, x);
  return a < 8388608.f ? r : x;
}
// floor and ceil from it, signed as x (floor(0.7) is +0, ceil(-0.7) is -0); trunc from floor.
inline float floor_lanes(float x) {
  const float r = round_even(x);
  return std::copysign(r > x ? r - 1.f : r, x);
}
inline float ceil_lanes(float x) {
  const float r = round_even(x);
  return std::copysign(r < x ? r + 1.f : r, x);
}
inline float trunc_lanes(float x) { return std::copysign(floor_lanes(std::fabs(x)), x); }

enum {
  kAbs = 0,
  kNeg = 1,
  kFloor = 2,
  kCeil = 3,
  kSquare = 4,
  kSqrt = 5,
  kRsqrt = 6,
  kExp = 7,
  kRecip = 15,
  kTanh = 16,
  kRound = 18,
  kTrunc = 19
};

template <int Op>
inline float unary(float x) {
  switch (Op) {
    case kAbs:
      return std::fabs(x);
    case kNeg:
      return -x;
    case kFloor:
      return floor_lanes(x);
    case kCeil:
      return ceil_lanes(x);
    case kSquare:
      return x * x;
    case kSqrt:
      return std::sqrt(x);
    case kRsqrt:
      return 1.f / std::sqrt(x);
    case kExp:
      return exp_full(x);
    case kRecip:
      return 1.f / x;
    case kTanh:
      return tanh_lanes(x);
    case kRound:
      return round_even(x);
    default:
      return trunc_lanes(x);
  }
}

template <int Op>
ELEMENTWISE_CLONES void unaryRows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = unary<Op>(p[i]);
}

// The roundings: one instruction each where the CPU has SSE4.1's (with AVX2's eight lanes),
// the portable forms above elsewhere and with the portable kernels chosen (simd_enabled); the
// same values either way.
template <int Op>
ELEMENTWISE_CLONES void roundRowsPortable(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = unary<Op>(p[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int Op>
__attribute__((target("avx2"))) void roundRowsAvx2(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const float x = p[i];
    p[i] = Op == kFloor   ? std::floor(x)
           : Op == kCeil  ? std::ceil(x)
           : Op == kRound ? std::nearbyint(x)
                          : std::trunc(x);
  }
}
#endif

template <int Op>
void roundRows(float* p, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && simd_enabled()) return roundRowsAvx2<Op>(p, n);
#endif
  roundRowsPortable<Op>(p, n);
}

}  // namespace

ELEMENTWISE_CLONES
void logistic_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = 1.f / (1.f + exp_lanes(-p[i]));
}

ELEMENTWISE_CLONES
void swish_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] / (1.f + exp_lanes(-p[i]));
}

ELEMENTWISE_CLONES
void tanh_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = tanh_lanes(p[i]);
}

ELEMENTWISE_CLONES
void mish_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = mish_lanes(p[i]);
}

bool unary_rows(int op, float* p, size_t n) {
  switch (op) {
    case kAbs:
      unaryRows<kAbs>(p, n);
      return true;
    case kNeg:
      unaryRows<kNeg>(p, n);
      return true;
    case kFloor:
      roundRows<kFloor>(p, n);
      return true;
    case kCeil:
      roundRows<kCeil>(p, n);
      return true;
    case kSquare:
      unaryRows<kSquare>(p, n);
      return true;
    case kSqrt:
      unaryRows<kSqrt>(p, n);
      return true;
    case kRsqrt:
      unaryRows<kRsqrt>(p, n);
      return true;
    case kExp:
      unaryRows<kExp>(p, n);
      return true;
    case kRecip:
      unaryRows<kRecip>(p, n);
      return true;
    case kTanh:
      unaryRows<kTanh>(p, n);
      return true;
    case kRound:
      roundRows<kRound>(p, n);
      return true;
    case kTrunc:
      roundRows<kTrunc>(p, n);
      return true;
    default:
      return false;
  }
}

}  // namespace ncnn
