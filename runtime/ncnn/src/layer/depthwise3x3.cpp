#include "depthwise3x3.h"

#include "direct_kernels.h"
#include "gemm.h"

namespace ncnn {

bool depthwise3x3_fits(const ConvParams& p, int pl, int pr, int pt, int pb) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_level() < 2 || p.kernel_w != 3 || p.kernel_h != 3 || p.dilation_w != 1 ||
      p.dilation_h != 1 || p.stride_w != p.stride_h)
    return false;
  if (p.stride_w == 1) return pl == 1 && pr == 1 && pt == 1 && pb == 1;
  // At stride 2 any padding: every tap outside the picture is masked to the pad value.
  return p.stride_w == 2 && pl <= 2 && pt <= 2 && pr <= 2 && pb <= 2;
#else
  (void)p, (void)pl, (void)pr, (void)pt, (void)pb;
  return false;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

struct Taps {
  __m512 k[9];
  __m512 bias, pad, p0, p1;
  __m512 pad_sum[3];  // a row of taps' sum times the pad value, for rows outside the picture
  int act;            // register_activation's (a ReLU with a slope as the leaky one)
};

// Requests the input lines a fixed distance ahead of the loads, on into the channels after
// this one (up to end floats from base), so that the next channel's first rows are on their
// way while this one ends.
struct Ahead {
  static constexpr size_t kDistance = 512;  // floats (2 KB): a few output rows at stride 2

  const float* base;
  size_t end, next;

  // Everything before float upto + kDistance requested, several lines at once.
  inline void to(size_t upto) {
    const size_t stop = std::min(end, upto + kDistance);
    for (; next < stop; next += 16)
      _mm_prefetch(reinterpret_cast<const char*>(base + next), _MM_HINT_T0);
  }
};

// Stride 1, padded by one: output i of the flat channel reads inputs i + (ky - 1) * w + kx - 1;
// the taps of column 0 (w - 1) that reach left (right), and those of the first (last) row
// that reach up (down), take the pad value instead.
NCNN_AVX512 void flatStride1(const float* in, int w, int h, const Taps& t, float* out) {
  const int n = w * h;
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i wv = _mm512_set1_epi32(w), last = _mm512_set1_epi32(w - 1),
                zero = _mm512_setzero_si512(), step = _mm512_set1_epi32(16),
                nv = _mm512_set1_epi32(n), below = _mm512_set1_epi32(n - w);
  const int wraps = (16 + w - 1) / w;  // subtractions taking a column under w after 16 more
  __m512i col = lane;                  // each lane's column
  for (int r = 0; r < wraps; r++)
    col = _mm512_mask_sub_epi32(col, _mm512_cmpge_epi32_mask(col, wv), col, wv);
  for (int i = 0; i < n; i += 16) {
    const __m512i idx = _mm512_add_epi32(_mm512_set1_epi32(i), lane);
    const __mmask16 valid = _mm512_cmplt_epi32_mask(idx, nv);
    const __mmask16 left = _mm512_cmpneq_epi32_mask(col, zero);
    const __mmask16 right = _mm512_cmpneq_epi32_mask(col, last);
    const __mmask16 up = valid & _mm512_cmpge_epi32_mask(idx, wv);
    const __mmask16 down = valid & _mm512_cmplt_epi32_mask(idx, below);
    const float* s = in + i;
    __m512 a0, a1, a2;
    if ((left & right & up & down) == 0xffff) {
      // Away from the borders (most of a wide channel): plain loads.
      a0 = _mm512_fmadd_ps(t.k[0], _mm512_loadu_ps(s - w - 1), t.bias);
      a1 = _mm512_mul_ps(t.k[1], _mm512_loadu_ps(s - w));
      a2 = _mm512_mul_ps(t.k[2], _mm512_loadu_ps(s - w + 1));
      a0 = _mm512_fmadd_ps(t.k[3], _mm512_loadu_ps(s - 1), a0);
      a1 = _mm512_fmadd_ps(t.k[4], _mm512_loadu_ps(s), a1);
      a2 = _mm512_fmadd_ps(t.k[5], _mm512_loadu_ps(s + 1), a2);
      a0 = _mm512_fmadd_ps(t.k[6], _mm512_loadu_ps(s + w - 1), a0);
      a1 = _mm512_fmadd_ps(t.k[7], _mm512_loadu_ps(s + w), a1);
      a2 = _mm512_fmadd_ps(t.k[8], _mm512_loadu_ps(s + w + 1), a2);
    } else {
      a0 = _mm512_fmadd_ps(t.k[0], _mm512_mask_loadu_ps(t.pad, up & left, s - w - 1), t.bias);
      a1 = _mm512_mul_ps(t.k[1], _mm512_mask_loadu_ps(t.pad, up, s - w));
      a2 = _mm512_mul_ps(t.k[2], _mm512_mask_loadu_ps(t.pad, up & right, s - w + 1));
      a0 = _mm512_fmadd_ps(t.k[3], _mm512_mask_loadu_ps(t.pad, valid & left, s - 1), a0);
      a1 = _mm512_fmadd_ps(t.k[4], _mm512_maskz_loadu_ps(valid, s), a1);
      a2 = _mm512_fmadd_ps(t.k[5], _mm512_mask_loadu_ps(t.pad, valid & right, s + 1), a2);
      a0 = _mm512_fmadd_ps(t.k[6], _mm512_mask_loadu_ps(t.pad, down & left, s + w - 1), a0);
      a1 = _mm512_fmadd_ps(t.k[7], _mm512_mask_loadu_ps(t.pad, down, s + w), a1);
      a2 = _mm512_fmadd_ps(t.k[8], _mm512_mask_loadu_ps(t.pad, down & right, s + w + 1), a2);
    }
    const __m512 v = activate16(_mm512_add_ps(_mm512_add_ps(a0, a1), a2), t.act, t.p0, t.p1);
    if (i + 16 <= n)
      _mm512_storeu_ps(out + i, v);
    else
      _mm512_mask_storeu_ps(out + i, valid, v);
    col = _mm512_add_epi32(col, step);
    for (int r = 0; r < wraps; r++)
      col = _mm512_mask_sub_epi32(col, _mm512_cmpge_epi32_mask(col, wv), col, wv);
  }
}

// Stride 1 over wide rows, two output rows at a time: the four input rows they read are each
// loaded once (three shifted loads per vector of columns) and serve both, so a vector of
// outputs costs six loads rather than nine. Vectors run along each row, the last one short;
// the masks of a vector's columns are the same for its four rows, and rows outside the
// picture add the taps' sum times the pad value.
NCNN_AVX512 void pairsStride1(const float* in, int w, int h, const Taps& t, float* out,
                              size_t readable, bool follows) {
  // Wide rows are large channels, which in a network come from memory: as at stride 2, each
  // pass requests the rows the next one moves on to.
  Ahead ahead = {in, readable, follows ? Ahead::kDistance - 16 : 0};
  for (int y = 0; y < h; y += 2) {
    ahead.to(size_t(y + 3) * w);
    const bool two = y + 1 < h;
    const float* rows[4];  // input rows y - 1 .. y + 2, null outside the picture
    for (int j = 0; j < 4; j++) {
      const int iy = y - 1 + j;
      rows[j] = iy >= 0 && iy < h ? in + size_t(w) * iy : nullptr;
    }
    float* o0 = out + size_t(w) * y;
    float* o1 = o0 + w;
    for (int x = 0; x < w; x += 16) {
      const bool inside = x >= 1 && x + 17 <= w;
      const __mmask16 ml = inside ? 0xffff : lanes_inside(x - 1, w),
                      mc = inside ? 0xffff : lanes_inside(x, w),
                      mr = inside ? 0xffff : lanes_inside(x + 1, w);
      __m512 a0 = t.bias, a1 = _mm512_setzero_ps(), a2 = _mm512_setzero_ps();
      __m512 b0 = t.bias, b1 = _mm512_setzero_ps(), b2 = _mm512_setzero_ps();
#pragma GCC unroll 4
      for (int j = 0; j < 4; j++) {
        if (j == 3 && !two) break;
        if (!rows[j]) {
          if (j < 3) a0 = _mm512_add_ps(a0, t.pad_sum[j]);
          if (j > 0) b0 = _mm512_add_ps(b0, t.pad_sum[j - 1]);
          continue;
        }
        const float* r = rows[j] + x;
        const __m512 l = inside ? _mm512_loadu_ps(r - 1) : _mm512_mask_loadu_ps(t.pad, ml, r - 1);
        const __m512 c = inside ? _mm512_loadu_ps(r) : _mm512_mask_loadu_ps(t.pad, mc, r);
        const __m512 rt = inside ? _mm512_loadu_ps(r + 1) : _mm512_mask_loadu_ps(t.pad, mr, r + 1);
        if (j < 3) {
          a0 = _mm512_fmadd_ps(t.k[3 * j], l, a0);
          a1 = _mm512_fmadd_ps(t.k[3 * j + 1], c, a1);
          a2 = _mm512_fmadd_ps(t.k[3 * j + 2], rt, a2);
        }
        if (j > 0) {
          b0 = _mm512_fmadd_ps(t.k[3 * j - 3], l, b0);
          b1 = _mm512_fmadd_ps(t.k[3 * j - 2], c, b1);
          b2 = _mm512_fmadd_ps(t.k[3 * j - 1], rt, b2);
        }
      }
      const __m512 v0 = activate16(_mm512_add_ps(_mm512_add_ps(a0, a1), a2), t.act, t.p0, t.p1);
      if (x + 16 <= w)
        _mm512_storeu_ps(o0 + x, v0);
      else
        _mm512_mask_storeu_ps(o0 + x, mc, v0);
      if (!two) continue;
      const __m512 v1 = activate16(_mm512_add_ps(_mm512_add_ps(b0, b1), b2), t.act, t.p0, t.p1);
      if (x + 16 <= w)
        _mm512_storeu_ps(o1 + x, v1);
      else
        _mm512_mask_storeu_ps(o1 + x, mc, v1);
    }
  }
}

// Stride 2: 16 outputs of a row read input columns [b, b + 33) of each of their three rows,
// b = 2 * ox - pl; two loads give the even and odd columns (taps 0 and 1), and the next
// block's first load, kept for it, the even columns one further on (tap 2). Blocks whose
// two loads lie inside the row load without masks (the head, from the block before or the
// row's start, already holds the pad value left of the picture); the masks of the others are
// the same for the three rows; rows outside the picture are the pad value.
struct Stride2 {
  __m512i even, odd, next;

  // One input row's part of the block's sums: head holds columns [b, b + 16) and becomes
  // [b + 32, b + 48); m1 and m2 are the columns of [b + 16, b + 32) and [b + 32, b + 48)
  // inside the row.
  template <bool Inside>
  NCNN_AVX512 inline __m512 row(const Taps& t, const float* r, int b, __mmask16 m1, __mmask16 m2,
                                __m512& head, const __m512* k, __m512 acc) const {
    const __m512 mid =
        Inside ? _mm512_loadu_ps(r + b + 16) : _mm512_mask_loadu_ps(t.pad, m1, r + b + 16);
    const __m512 tail =
        Inside ? _mm512_loadu_ps(r + b + 32) : _mm512_mask_loadu_ps(t.pad, m2, r + b + 32);
    const __m512 e = _mm512_permutex2var_ps(head, even, mid);
    const __m512 d = _mm512_permutex2var_ps(head, odd, mid);
    const __m512 f = _mm512_permutex2var_ps(e, next, tail);
    head = tail;
    acc = _mm512_fmadd_ps(k[0], e, acc);
    acc = _mm512_fmadd_ps(k[1], d, acc);
    return _mm512_fmadd_ps(k[2], f, acc);
  }
};

NCNN_AVX512 void rowsStride2(const float* in, int w, int h, const Taps& t, float* out, int outw,
                             int outh, int pl, int pt, size_t readable, bool follows) {
  // In a network this input mostly comes from memory (written long before, or larger than the
  // second-level cache), and the hardware's streams over its three rows left the loads
  // waiting: each output row requests the two input rows it moves on to ahead of time.
  // After the channel before, those requests already reached this far into this one.
  Ahead ahead = {in, readable, follows ? Ahead::kDistance - 16 : 0};
  const Stride2 s2 = {_mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
                      _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31),
                      _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)};
  for (int oy = 0; oy < outh; oy++) {
    ahead.to(size_t(std::max(0, 2 * oy - pt + 3)) * w);
    const float* rows[3];  // null outside the picture
    __m512 head[3];        // each row's columns [b, b + 16) of the block
    for (int ky = 0; ky < 3; ky++) {
      const int iy = 2 * oy - pt + ky;
      rows[ky] = iy >= 0 && iy < h ? in + size_t(w) * iy : nullptr;
      head[ky] =
          rows[ky] ? _mm512_mask_loadu_ps(t.pad, lanes_inside(-pl, w), rows[ky] - pl) : t.pad;
    }
    float* o = out + size_t(outw) * oy;
    for (int ox = 0; ox < outw; ox += 16) {
      const int b = 2 * ox - pl;
      const bool inside = b + 48 <= w;  // (b + 16 >= 0: the padding is at most 2)
      const __mmask16 m1 = inside ? 0xffff : lanes_inside(b + 16, w),
                      m2 = inside ? 0xffff : lanes_inside(b + 32, w);
      __m512 acc = t.bias;
#pragma GCC unroll 3
      for (int ky = 0; ky < 3; ky++) {
        if (!rows[ky])
          acc = _mm512_add_ps(acc, t.pad_sum[ky]);
        else if (inside)
          acc = s2.row<true>(t, rows[ky], b, m1, m2, head[ky], t.k + 3 * ky, acc);
        else
          acc = s2.row<false>(t, rows[ky], b, m1, m2, head[ky], t.k + 3 * ky, acc);
      }
      const __m512 v = activate16(acc, t.act, t.p0, t.p1);
      if (ox + 16 <= outw)
        _mm512_storeu_ps(o + ox, v);
      else
        _mm512_mask_storeu_ps(o + ox, lanes_first(outw - ox), v);
    }
  }
}

NCNN_AVX512 void run(const float* in, int w, int h, const float* kernel, float bias, float* out,
                     int outw, int outh, const ConvParams& p, int pl, int pt, const Activation& act,
                     size_t readable, bool follows) {
  Taps t;
  for (int i = 0; i < 9; i++) t.k[i] = _mm512_set1_ps(kernel[i]);
  t.bias = _mm512_set1_ps(bias);
  t.pad = _mm512_set1_ps(p.pad_value);
  for (int ky = 0; ky < 3; ky++)
    t.pad_sum[ky] = _mm512_mul_ps(
        t.pad, _mm512_add_ps(_mm512_add_ps(t.k[3 * ky], t.k[3 * ky + 1]), t.k[3 * ky + 2]));
  t.p0 = _mm512_set1_ps(act.p0);
  t.p1 = _mm512_set1_ps(act.p1);
  t.act = act.type == 1 && act.p0 != 0.f ? 2 : register_activation(act);
  // Rows of 64 and more lose little to their short last vectors; narrower ones run flat.
  if (p.stride_w == 1 && w >= 64)
    pairsStride1(in, w, h, t, out, readable, follows);
  else if (p.stride_w == 1)
    flatStride1(in, w, h, t, out);
  else
    rowsStride2(in, w, h, t, out, outw, outh, pl, pt, readable, follows);
  if (t.act == 0) act.apply(out, size_t(outw) * outh);
}

}  // namespace

void depthwise3x3(const float* in, int w, int h, const float* kernel, float bias, float* out,
                  int outw, int outh, const ConvParams& p, int pl, int pt, const Activation& act,
                  size_t readable, bool follows) {
  run(in, w, h, kernel, bias, out, outw, outh, p, pl, pt, act, readable, follows);
}

#else

void depthwise3x3(const float*, int, int, const float*, float, float*, int, int, const ConvParams&,
                  int, int, const Activation&, size_t, bool) {}

#endif

}  // namespace ncnn
