#include "elementwise.h"

#include <cstdint>

namespace ncnn {

NCNN_SIMD_CLONES
void relu_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = std::max(p[i], 0.f);
}

NCNN_SIMD_CLONES
void leaky_relu_rows(float* p, size_t n, float slope) {
  for (size_t i = 0; i < n; i++) {
    const float x = p[i], m = x * slope;
    p[i] = x < 0.f ? m : x;
  }
}

NCNN_SIMD_CLONES
void clip_rows(float* p, size_t n, float lo, float hi) {
  for (size_t i = 0; i < n; i++) p[i] = std::min(std::max(p[i], lo), hi);
}

NCNN_SIMD_CLONES
void scale_rows(float* p, size_t n, float s) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] * s;
}

NCNN_SIMD_CLONES
void hard_sigmoid_rows(float* p, size_t n, float a, float b) {
  for (size_t i = 0; i < n; i++) p[i] = std::min(std::max(p[i] * a + b, 0.f), 1.f);
}

NCNN_SIMD_CLONES
void hard_swish_rows(float* p, size_t n, float a, float b) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] * std::min(std::max(p[i] * a + b, 0.f), 1.f);
}

NCNN_SIMD_CLONES
void hard_swish_fused_rows(float* p, size_t n, float a, float b) {
  for (size_t i = 0; i < n; i++) {
    // x * 1 is x (NaN and infinities too), and min keeps a NaN v.
    const float x = p[i], v = x * a + b, r = x * std::min(v, 1.f);
    p[i] = v <= 0.f ? 0.f : r;
  }
}

namespace {

// fast_exp without its two scalar steps: nearbyint(x * log2(e)) is taken by adding 1.5 * 2^23,
// which leaves that integer (halves to even) in the sum's low bits as long as it is below 2^22
// in size (the clamp keeps it within 128), and the integer is read from those bits instead of
// converted. The same floats in the same order, so the same result bit for bit; a NaN makes p
// NaN, whatever the bits.
inline float exp_lanes(float x) {
  using C = ExpConst;
  const float kShift = 12582912.f;  // 1.5 * 2^23, bits 0x4b400000
  x = std::min(std::max(x, C::kMin), C::kMax);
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
  const uint32_t bits = (__builtin_bit_cast(uint32_t, shifted) - 0x4b400000u + 127u) << 23;
  return p * __builtin_bit_cast(float, bits);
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
  kRecip = 15,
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
    case kRecip:
      return 1.f / x;
    case kRound:
      return round_even(x);
    default:
      return trunc_lanes(x);
  }
}

template <int Op>
NCNN_SIMD_CLONES void unaryRows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = unary<Op>(p[i]);
}

}  // namespace

NCNN_SIMD_CLONES
void logistic_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = 1.f / (1.f + exp_lanes(-p[i]));
}

NCNN_SIMD_CLONES
void swish_rows(float* p, size_t n) {
  for (size_t i = 0; i < n; i++) p[i] = p[i] / (1.f + exp_lanes(-p[i]));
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
      unaryRows<kFloor>(p, n);
      return true;
    case kCeil:
      unaryRows<kCeil>(p, n);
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
    case kRecip:
      unaryRows<kRecip>(p, n);
      return true;
    case kRound:
      unaryRows<kRound>(p, n);
      return true;
    case kTrunc:
      unaryRows<kTrunc>(p, n);
      return true;
    default:
      return false;
  }
}

}  // namespace ncnn
