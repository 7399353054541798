#pragma once
// The row loops of vector_libm.h, written once for a vector of floats in GCC's vector types, so
// that each file including them builds them for its own instruction set: vector_libm_sse.cpp
// for four lanes, vector_libm_avx2.cpp (built for AVX2) for eight.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace ncnn {
namespace vector_libm {

enum { kLog = 8, kSin = 9, kCos = 10, kTan = 11, kAsin = 12, kAcos = 13, kAtan = 14, kLog10 = 17 };
enum { kPow = 100, kAtan2 };

template <typename V>
struct Lanes {
  static constexpr int L = int(sizeof(V) / sizeof(float));
  typedef int I __attribute__((vector_size(sizeof(V))));
};

template <typename V>
inline V splat(float v) {
  V r;
  for (int l = 0; l < Lanes<V>::L; l++) r[l] = v;
  return r;
}
template <typename V>
inline V absv(V x) {
  typedef typename Lanes<V>::I I;
  return V(I(x) & 0x7fffffff);
}
template <typename I>
inline bool any(I m) {
  int acc = 0;
  for (int l = 0; l < int(sizeof(I) / sizeof(int)); l++) acc |= m[l];
  return acc != 0;
}

// Where the vector forms answer at full speed: finite arguments inside the function's domain.
// Outside the domain (log of a negative, asin beyond 1, a negative base to a fractional power)
// the answer is NaN; the rest (zeros, infinities, NaN, subnormals, a negative base to an
// integer power) are rare in a network and would send the vector form down a lane-by-lane path
// of its own, so they get the one-float function, which is what that path gives.
template <int O, typename V>
inline typename Lanes<V>::I plain(V x) {
  const V a = absv(x);
  switch (O) {
    case kLog:
    case kLog10:
      return (x >= FLT_MIN) & (x <= FLT_MAX);
    case kAsin:
    case kAcos:
      return a <= 1.f;
    default:
      return a <= FLT_MAX;
  }
}
template <int O, typename V>
inline typename Lanes<V>::I invalid(V x) {
  switch (O) {
    case kLog:
    case kLog10:
      return x < 0.f;
    case kAsin:
    case kAcos:
      return absv(x) > 1.f;
    default:
      return typename Lanes<V>::I{};  // none
  }
}
template <int O, typename V>
inline typename Lanes<V>::I plain(V a, V b) {
  if (O == kPow) return (a >= FLT_MIN) & (a <= FLT_MAX) & (absv(b) <= FLT_MAX);
  return (absv(a) <= FLT_MAX) & (absv(b) <= FLT_MAX);
}
template <int O, typename V>
inline typename Lanes<V>::I invalid(V a, V b) {
  if (O != kPow) return typename Lanes<V>::I{};  // none
  // Below 2^23 in size, b is an integer when adding and taking away 2^23 leaves it as it is;
  // from 2^23 on every float is one.
  const V m = absv(b);
  const V rounded = (m + 8388608.f) - 8388608.f;
  const typename Lanes<V>::I fractional = (m < 8388608.f) & (rounded != m);
  return (a < 0.f) & (a >= -FLT_MAX) & fractional;
}

template <int O>
inline float scalar(float x) {
  switch (O) {
    case kLog:
      return std::log(x);
    case kSin:
      return std::sin(x);
    case kCos:
      return std::cos(x);
    case kTan:
      return std::tan(x);
    case kAsin:
      return std::asin(x);
    case kAcos:
      return std::acos(x);
    case kAtan:
      return std::atan(x);
    default:
      return std::log10(x);
  }
}
template <int O>
inline float scalar(float a, float b) {
  return O == kPow ? std::pow(a, b) : std::atan2(a, b);
}

// The lanes a tail or a set-aside argument leaves free hold 0.5, which every function here
// takes at full speed.
constexpr float kPad = 0.5f;

template <int O, typename V>
inline V block(V (*f)(V), V x) {
  const auto ok = plain<O>(x), bad = invalid<O>(x);
  V r = f(ok ? x : splat<V>(kPad));
  r = bad ? splat<V>(NAN) : r;
  const auto aside = ~(ok | bad);
  if (any(aside)) {
    for (int l = 0; l < Lanes<V>::L; l++)
      if (aside[l]) r[l] = scalar<O>(x[l]);
  }
  return r;
}
template <int O, typename V>
inline V block(V (*f)(V, V), V a, V b) {
  const auto ok = plain<O>(a, b), bad = invalid<O>(a, b);
  const V pad = splat<V>(kPad);
  V r = f(ok ? a : pad, ok ? b : pad);
  r = bad ? splat<V>(NAN) : r;
  const auto aside = ~(ok | bad);
  if (any(aside)) {
    for (int l = 0; l < Lanes<V>::L; l++)
      if (aside[l]) r[l] = scalar<O>(a[l], b[l]);
  }
  return r;
}

template <int O, typename V>
void unary_row(V (*f)(V), float* p, size_t n) {
  const int L = Lanes<V>::L;
  size_t i = 0;
  for (; i + L <= n; i += L) {
    V x;
    std::memcpy(&x, p + i, sizeof x);
    x = block<O>(f, x);
    std::memcpy(p + i, &x, sizeof x);
  }
  if (i == n) return;
  V x = splat<V>(kPad);
  std::memcpy(&x, p + i, (n - i) * sizeof(float));
  x = block<O>(f, x);
  std::memcpy(p + i, &x, (n - i) * sizeof(float));
}

// A row of f(a, b), a and b each advancing with x (step 1) or standing (step 0).
template <int O, typename V>
void binary_row(V (*f)(V, V), const float* a, int sa, const float* b, int sb, float* out, int n) {
  const int L = Lanes<V>::L;
  const V as = splat<V>(*a), bs = splat<V>(*b);
  int i = 0;
  for (; i + L <= n; i += L) {
    V x = as, y = bs;
    if (sa) std::memcpy(&x, a + i, sizeof x);
    if (sb) std::memcpy(&y, b + i, sizeof y);
    const V r = block<O>(f, x, y);
    std::memcpy(out + i, &r, sizeof r);
  }
  if (i == n) return;
  const size_t rest = size_t(n - i);
  V x = sa ? splat<V>(kPad) : as, y = sb ? splat<V>(kPad) : bs;
  if (sa) std::memcpy(&x, a + i, rest * sizeof(float));
  if (sb) std::memcpy(&y, b + i, rest * sizeof(float));
  const V r = block<O>(f, x, y);
  std::memcpy(out + i, &r, rest * sizeof(float));
}

// The vector forms of one instruction set.
template <typename V>
struct Forms {
  V (*log)(V), (*sin)(V), (*cos)(V), (*tan)(V), (*asin)(V), (*acos)(V), (*atan)(V), (*log10)(V);
  V (*pow)(V, V), (*atan2)(V, V);
};

// UnaryOp's operation op through the forms.
template <typename V>
bool unary_rows(const Forms<V>& forms, int op, float* p, size_t n) {
  switch (op) {
    case kLog:
      unary_row<kLog>(forms.log, p, n);
      return true;
    case kSin:
      unary_row<kSin>(forms.sin, p, n);
      return true;
    case kCos:
      unary_row<kCos>(forms.cos, p, n);
      return true;
    case kTan:
      unary_row<kTan>(forms.tan, p, n);
      return true;
    case kAsin:
      unary_row<kAsin>(forms.asin, p, n);
      return true;
    case kAcos:
      unary_row<kAcos>(forms.acos, p, n);
      return true;
    case kAtan:
      unary_row<kAtan>(forms.atan, p, n);
      return true;
    case kLog10:
      unary_row<kLog10>(forms.log10, p, n);
      return true;
    default:
      return false;
  }
}

// Each instruction set's rows (vector_libm_sse.cpp, vector_libm_avx2.cpp).
bool unary_rows_sse(int op, float* p, size_t n);
void binary_row_sse(int op, const float* a, int sa, const float* b, int sb, float* out, int n);
bool unary_rows_avx2(int op, float* p, size_t n);
void binary_row_avx2(int op, const float* a, int sa, const float* b, int sb, float* out, int n);

}  // namespace vector_libm
}  // namespace ncnn
