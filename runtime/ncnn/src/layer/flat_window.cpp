#include "flat_window.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cstring>

#include "gemm.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

FlatWindow::FlatWindow(int w_, int h_, int pl_, int pr, int pt_, int pb, int kw, int kh, int dw,
                       int dh, int sw_, int sh_, int outw_, int outh_, float pad_value)
    : w(w_),
      h(h_),
      pl(pl_),
      pt(pt_),
      sw(sw_),
      sh(sh_),
      outw(outw_),
      outh(outh_),
      pad_value_(pad_value) {
  static std::atomic<unsigned long long> next_id{1};
  id_ = next_id++;
  const size_t wp = size_t(w) + pl + pr, hp = size_t(h) + pt + pb;
  // (Offsets are ints; all phases together hold at most (wp + sw) x (hp + sh) floats.)
  if (w <= 0 || h <= 0 || outw <= 0 || outh <= 0 || sw <= 0 || sh <= 0 ||
      wp * hp > 4 * size_t(w) * h + 65536 || (wp + sw) * (hp + sh) > size_t(INT_MAX) / 2)
    return;
  stride = int((wp + sw - 1) / sw);
  phase_rows = int((hp + sh - 1) / sh);
  phase_at.assign(size_t(sw) * sh, -1);
  tap_at.resize(size_t(kw) * kh);
  const size_t phase_size = size_t(stride) * phase_rows;
  for (int ky = 0; ky < kh; ky++)
    for (int kx = 0; kx < kw; kx++) {
      const int ry = ky * dh, rx = kx * dw;
      int& at = phase_at[size_t(ry % sh) * sw + rx % sw];
      if (at < 0) {
        at = int(size);
        size += phase_size;
      }
      tap_at[size_t(ky) * kw + kx] = at + (ry / sh) * stride + rx / sw;
      reach = std::max(reach, ry / sh + 1);
    }
  size += 16;  // read by the vector tails, never kept
  ok_ = true;
}

float* FlatWindow::plane() const {
  thread_local unsigned long long prepared = 0;
  float* p = thread_scratch(kScratchFlatPlane, size);
  if (prepared != id_) {
    for (size_t i = 0; i < size; i++) p[i] = pad_value_;
    prepared = id_;
  }
  return p;
}

namespace {

void splitPortable(const float* src, size_t src_stride, int w, int rows, int pl, float* d0,
                   float* d1, size_t dst_stride) {
  for (int r = 0; r < rows; r++) {
    const float* s = src + src_stride * r;
    float* e = d0 + dst_stride * r;
    float* o = d1 + dst_stride * r;
    for (int x = 0; x < w; x++) {
      const int px = x + pl;
      (px & 1 ? o : e)[px >> 1] = s[x];
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) void splitAvx2(const float* src, size_t src_stride, int w,
                                                   int rows, int pl, float* d0, float* d1,
                                                   size_t dst_stride) {
  const int x0 = pl & 1;  // from here on, pairs (x, x + 1) go to (d0, d1) at one column
  for (int r = 0; r < rows; r++) {
    const float* s = src + src_stride * r;
    float* e = d0 + dst_stride * r;
    float* o = d1 + dst_stride * r;
    if (x0) o[pl >> 1] = s[0];
    int x = x0;
    for (; x + 16 <= w; x += 16) {
      const __m256 a = _mm256_loadu_ps(s + x), b = _mm256_loadu_ps(s + x + 8);
      // Within each 128-bit half: a's evens (odds), then b's; the halves then reordered.
      const __m256 ev = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m256 od = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      const int col = (x + pl) >> 1;
      _mm256_storeu_ps(e + col, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(ev),
                                                                       _MM_SHUFFLE(3, 1, 2, 0))));
      _mm256_storeu_ps(o + col, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(od),
                                                                       _MM_SHUFFLE(3, 1, 2, 0))));
    }
    for (; x < w; x++) {
      const int px = x + pl;
      (px & 1 ? o : e)[px >> 1] = s[x];
    }
  }
}
#endif

}  // namespace

void split_columns(const float* src, size_t src_stride, int w, int rows, int pl, float* d0,
                   float* d1, size_t dst_stride) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return splitAvx2(src, src_stride, w, rows, pl, d0, d1, dst_stride);
#endif
  splitPortable(src, src_stride, w, rows, pl, d0, d1, dst_stride);
}

void FlatWindow::load(const float* in, float* plane, int rb, int re) const {
  // The rows the next call will copy: fetched while this call's outputs are computed.
  const int ny0 = std::max(0, re * sh - pt), ny1 = std::min(h, (re + (re - rb)) * sh - pt);
  for (int y = ny0; y < ny1; y++)
    for (int x = 0; x < w; x += 16) __builtin_prefetch(in + size_t(w) * y + x);
  for (int a = 0; a < sh; a++) loadPhase(in, plane, a, rb, re);
}

void FlatWindow::loadPhase(const float* in, float* plane, int a, int rb, int re) const {
  // Rows r of the phase whose input row r * sh + a - pt lies inside the picture: [r0, r1).
  const int offy = a - pt;
  const int r0 = std::max(rb, std::min(phase_rows, offy >= 0 ? 0 : (-offy + sh - 1) / sh));
  const int r1 = std::max(r0, std::min(re, std::min(phase_rows, (h - offy + sh - 1) / sh)));
  if (r0 == r1) return;
  const float* s = in + size_t(w) * (r0 * sh + offy);
  const size_t ss = size_t(w) * sh;
  const int* at = &phase_at[size_t(a) * sw];
  if (sw == 2 && at[0] >= 0 && at[1] >= 0) {
    split_columns(s, ss, w, r1 - r0, pl, plane + at[0] + size_t(r0) * stride,
                  plane + at[1] + size_t(r0) * stride, stride);
    return;
  }
  for (int b = 0; b < sw; b++) {
    if (at[b] < 0) continue;
    // Columns c whose input column c * sw + b - pl lies inside the row: [c0, c1).
    const int offx = b - pl;
    const int c0 = std::min(stride, offx >= 0 ? 0 : (-offx + sw - 1) / sw);
    const int c1 = std::max(c0, std::min(stride, (w - offx + sw - 1) / sw));
    if (c0 == c1) continue;
    float* d = plane + at[b] + size_t(r0) * stride + c0;
    const float* sc = s + (c0 * sw + offx);
    if (sw == 1) {
      copy_rows(sc, ss, d, stride, c1 - c0, r1 - r0);
    } else {
      for (int r = 0; r < r1 - r0; r++)
        for (int col = 0; col < c1 - c0; col++)
          d[size_t(stride) * r + col] = sc[ss * r + size_t(col) * sw];
    }
  }
}

namespace {

void copyRowsPortable(const float* src, size_t src_stride, float* dst, size_t dst_stride, int width,
                      int rows) {
  for (int r = 0; r < rows; r++)
    std::memcpy(dst + dst_stride * r, src + src_stride * r, sizeof(float) * size_t(width));
}

void fmaPortable(const float* src, const int* tap, const float* k, int taps, float bias, size_t n,
                 float* dst, const Activation& act) {
  for (size_t i = 0; i < n; i++) dst[i] = bias;
  for (int t = 0; t < taps; t++) {
    const float* s = src + tap[t];
    const float kt = k[t];
    for (size_t i = 0; i < n; i++) dst[i] += kt * s[i];
  }
  act.apply(dst, n);
}

void maxPortable(const float* src, const int* tap, int taps, size_t n, float* dst) {
  for (size_t i = 0; i < n; i++) dst[i] = -FLT_MAX;
  for (int t = 0; t < taps; t++) {
    const float* s = src + tap[t];
    for (size_t i = 0; i < n; i++) dst[i] = std::max(dst[i], s[i]);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)

#define NCNN_AVX2 __attribute__((target("avx2,fma")))

// Short rows: no library call per row; the tail of a row of 8 or more is one overlapping vector
// (masked stores are slow on some CPUs).
NCNN_AVX2 void copyRowsAvx2(const float* src, size_t src_stride, float* dst, size_t dst_stride,
                            int width, int rows) {
  for (int r = 0; r < rows; r++) {
    const float* s = src + src_stride * r;
    float* d = dst + dst_stride * r;
    if (width < 8) {
      for (int x = 0; x < width; x++) d[x] = s[x];
      continue;
    }
    int x = 0;
    for (; x + 8 <= width; x += 8) _mm256_storeu_ps(d + x, _mm256_loadu_ps(s + x));
    if (x < width) _mm256_storeu_ps(d + width - 8, _mm256_loadu_ps(s + width - 8));
  }
}

// What the fused activations do, in registers: 1 leaky ReLU (e0 the slope), 2 clip to
// [e0, e1], 3 ReLU; operands ordered so that NaN passes as through std::max and std::min.
template <int E>
NCNN_AVX2 inline __m256 epilogue(__m256 x, __m256 e0, __m256 e1) {
  if (E == 3) return _mm256_max_ps(_mm256_setzero_ps(), x);
  if (E == 1) {
    const __m256 neg = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ);
    return _mm256_blendv_ps(x, _mm256_mul_ps(x, e0), neg);
  }
  if (E == 2) return _mm256_min_ps(e1, _mm256_max_ps(e0, x));
  return x;
}

// Where the last vector of the outputs [i, n) starts, relative to i: a run of at least 8 ends
// with a vector stepped back to end at n (it computes some outputs again, to the same values);
// a shorter one writes a whole vector.
inline ptrdiff_t lastVector(size_t i, size_t n) {
  const size_t r = n - i;
  return r % 8 == 0 || n >= 8 ? ptrdiff_t(r) - 8 : 0;
}

// Runs op.block<V>(i, last) over the outputs [0, n): blocks of Max vectors, then one block of
// the vectors left, which starts at i and whose last vector starts at i + last.
template <int V, typename Op>
NCNN_AVX2 inline void tailBlock(const Op& op, int vectors, size_t i, ptrdiff_t last) {
  if constexpr (V > 1)
    if (vectors < V) return tailBlock<V - 1>(op, vectors, i, last);
  op.template block<V>(i, last);
}

template <int Max, typename Op>
NCNN_AVX2 inline void runBlocks(const Op& op, size_t n) {
  size_t i = 0;
  for (; i + 8 * Max <= n; i += 8 * Max) op.template block<Max>(i, 8 * Max - 8);
  if (i < n) tailBlock<Max>(op, int((n - i + 7) / 8), i, lastVector(i, n));
}

// dst = act(bias + taps), V vectors at once (8: enough independent sums to cover the FMA
// latency on both units).
template <int E>
struct FmaOp {
  const float* src;
  const int* tap;
  const float* k;
  int taps;
  float* dst;
  __m256 b, e0, e1;

  template <int V>
  NCNN_AVX2 inline void block(size_t i, ptrdiff_t last) const {
    __m256 a[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; v++) a[v] = b;
    for (int t = 0; t < taps; t++) {
      const float* s = src + i + tap[t];
      const __m256 kt = _mm256_broadcast_ss(k + t);
#pragma GCC unroll 8
      for (int v = 0; v + 1 < V; v++) a[v] = _mm256_fmadd_ps(kt, _mm256_loadu_ps(s + 8 * v), a[v]);
      a[V - 1] = _mm256_fmadd_ps(kt, _mm256_loadu_ps(s + last), a[V - 1]);
    }
#pragma GCC unroll 8
    for (int v = 0; v < V; v++) a[v] = epilogue<E>(a[v], e0, e1);
#pragma GCC unroll 8
    for (int v = 0; v + 1 < V; v++) _mm256_storeu_ps(dst + i + 8 * v, a[v]);
    _mm256_storeu_ps(dst + i + last, a[V - 1]);
  }
};

template <int E>
NCNN_AVX2 void fmaRun(const float* src, const int* tap, const float* k, int taps, float bias,
                      size_t n, float* dst, __m256 e0, __m256 e1) {
  runBlocks<8>(FmaOp<E>{src, tap, k, taps, dst, _mm256_set1_ps(bias), e0, e1}, n);
}

NCNN_AVX2 void fmaAvx2(const float* src, const int* tap, const float* k, int taps, float bias,
                       size_t n, float* dst, const Activation& act) {
  const __m256 e0 = _mm256_set1_ps(act.p0), e1 = _mm256_set1_ps(act.p1);
  switch (act.type) {
    case 0:
      return fmaRun<0>(src, tap, k, taps, bias, n, dst, e0, e1);
    case 1:
    case 2:
      if (act.p0 == 0.f) return fmaRun<3>(src, tap, k, taps, bias, n, dst, e0, e1);
      return fmaRun<1>(src, tap, k, taps, bias, n, dst, e0, e1);
    case 3:
      return fmaRun<2>(src, tap, k, taps, bias, n, dst, e0, e1);
    default:
      fmaRun<0>(src, tap, k, taps, bias, n, dst, e0, e1);
      act.apply(dst, n);
  }
}

// dst = max(-FLT_MAX, taps); max(x, acc) keeps acc where x is NaN, as std::max(acc, x) does.
struct MaxOp {
  const float* src;
  const int* tap;
  int taps;
  float* dst;

  template <int V>
  NCNN_AVX2 inline void block(size_t i, ptrdiff_t last) const {
    __m256 a[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; v++) a[v] = _mm256_set1_ps(-FLT_MAX);
    for (int t = 0; t < taps; t++) {
      const float* s = src + i + tap[t];
#pragma GCC unroll 8
      for (int v = 0; v + 1 < V; v++) a[v] = _mm256_max_ps(_mm256_loadu_ps(s + 8 * v), a[v]);
      a[V - 1] = _mm256_max_ps(_mm256_loadu_ps(s + last), a[V - 1]);
    }
#pragma GCC unroll 8
    for (int v = 0; v + 1 < V; v++) _mm256_storeu_ps(dst + i + 8 * v, a[v]);
    _mm256_storeu_ps(dst + i + last, a[V - 1]);
  }
};

NCNN_AVX2 void maxAvx2(const float* src, const int* tap, int taps, size_t n, float* dst) {
  runBlocks<4>(MaxOp{src, tap, taps, dst}, n);
}

#endif

}  // namespace

void copy_rows(const float* src, size_t src_stride, float* dst, size_t dst_stride, int width,
               int rows) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return copyRowsAvx2(src, src_stride, dst, dst_stride, width, rows);
#endif
  copyRowsPortable(src, src_stride, dst, dst_stride, width, rows);
}

void flat_fma(const float* src, const int* tap, const float* k, int taps, float bias, size_t n,
              float* dst, const Activation& act) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return fmaAvx2(src, tap, k, taps, bias, n, dst, act);
#endif
  fmaPortable(src, tap, k, taps, bias, n, dst, act);
}

void flat_max(const float* src, const int* tap, int taps, size_t n, float* dst) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return maxAvx2(src, tap, taps, n, dst);
#endif
  maxPortable(src, tap, taps, n, dst);
}

}  // namespace ncnn
