#include "winograd.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

namespace {

const int kTile = 6;  // input tile side
const int kOut = 4;   // output tile side
const int kPos = 36;  // transformed positions per tile
// Tiles per pass: at least kChunkTiles, so that the weights read in each pass serve enough
// columns; more while the pass's transformed input and products stay within kChunkBytes
// (in the L2 cache).
const int kChunkTiles = 96;
const size_t kChunkBytes = size_t(512) << 10;

// d[j][x] = sum_l BT[j][l] * s[l][x]: the input transform along one axis, over n lanes.
#define PELMAR_WINO_BT(S, D, N)                                                       \
  for (int x = 0; x < (N); x++) {                                                     \
    const float s0 = S[0][x], s1 = S[1][x], s2 = S[2][x], s3 = S[3][x], s4 = S[4][x], \
                s5 = S[5][x];                                                         \
    D[0][x] = 4.f * s0 - 5.f * s2 + s4;                                               \
    D[1][x] = -4.f * (s1 + s2) + s3 + s4;                                             \
    D[2][x] = 4.f * (s1 - s2) - s3 + s4;                                              \
    D[3][x] = 2.f * (s3 - s1) - s2 + s4;                                              \
    D[4][x] = 2.f * (s1 - s3) - s2 + s4;                                              \
    D[5][x] = 4.f * s1 - 5.f * s3 + s5;                                               \
  }

// d[c][x] = sum_j AT[c][j] * s[j][x] (+ bias): the output transform along one axis.
#define PELMAR_WINO_AT(S, D, N, B)                                                    \
  for (int x = 0; x < (N); x++) {                                                     \
    const float s0 = S[0][x], s1 = S[1][x], s2 = S[2][x], s3 = S[3][x], s4 = S[4][x], \
                s5 = S[5][x];                                                         \
    const float e0 = s1 + s2, e1 = s1 - s2, e2 = s3 + s4, e3 = s3 - s4;               \
    D[0][x] = s0 + e0 + e2 + (B);                                                     \
    D[1][x] = e1 + 2.f * e3 + (B);                                                    \
    D[2][x] = e0 + 4.f * e2 + (B);                                                    \
    D[3][x] = e1 + 8.f * e3 + s5 + (B);                                               \
  }

// Tiles are transformed in groups of 8 side by side, one tile per vector lane.
const int kLanes = 8;  // tiles per group

struct Geometry {
  int tw, th;  // tiles across and down
  int groups;  // groups of kLanes tiles across
  int rw;      // floats in one padded input row: every group's reach included
};

Geometry geometryOf(const Mat& out) {
  Geometry g;
  g.tw = (out.w + kOut - 1) / kOut;
  g.th = (out.h + kOut - 1) / kOut;
  g.groups = (g.tw + kLanes - 1) / kLanes;
  g.rw = kOut * kLanes * g.groups + kOut;
  return g;
}

struct InJob {
  const Mat* in;
  Geometry g;
  int pl, pt, ty0, ty1;
  float pad_value;
  float* v;  // [36][inch][tpad]; tile (ty, tx) of the chunk at (ty - ty0) * tw + tx
  int tpad;
};

// Input row iy of one channel, padded, into row.
inline void padRow(const InJob& j, const float* src, int iy, float* row) {
  const Mat& in = *j.in;
  const int w = in.w, rw = j.g.rw;
  if (iy < 0 || iy >= in.h) {
    std::fill(row, row + rw, j.pad_value);
    return;
  }
  const int x0 = std::min(j.pl, rw), x1 = std::max(x0, std::min(rw, w + j.pl));
  std::fill(row, row + x0, j.pad_value);
  if (x1 > x0)  // then x0 is the left padding
    std::memcpy(row + x0, src + size_t(w) * iy, sizeof(float) * size_t(x1 - x0));
  std::fill(row + x1, row + rw, j.pad_value);
}

struct OutJob {
  const float* m;  // [36][outch][tpad]
  Geometry g;
  int outch, tpad, ty0, ty1;
  const float* bias;
  Mat* out;
  const Activation* act;
};

// Portable kernels: lanes as plain arrays.
struct PortableKernels {
  // v[q * qstride + lane] for the 8 tiles whose inputs start at column x0 of the padded rows.
  static void input(float* const* rows, int x0, float* v, size_t qstride) {
    float cols[kTile][kLanes], t[kTile][kTile][kLanes], d[kTile][kLanes];
    for (int k = 0; k < kTile; k++) {
      const float* row = rows[k] + x0;
      for (int l = 0; l < kTile; l++)
        for (int x = 0; x < kLanes; x++) cols[l][x] = row[kOut * x + l];
      PELMAR_WINO_BT(cols, t[k], kLanes)
    }
    for (int c = 0; c < kTile; c++) {
      float s[kTile][kLanes];
      for (int k = 0; k < kTile; k++)
        for (int x = 0; x < kLanes; x++) s[k][x] = t[k][c][x];
      PELMAR_WINO_BT(s, d, kLanes)
      for (int r = 0; r < kTile; r++)
        for (int x = 0; x < kLanes; x++) v[qstride * (r * kTile + c) + x] = d[r][x];
    }
  }
  // The 4 output rows of 8 tiles (32 floats each) from m[q * qstride + lane], plus bias.
  static void output(const float* m, size_t qstride, float bias, float* y, size_t ys) {
    float s[kTile][kOut][kLanes];
    for (int r = 0; r < kTile; r++) {
      float src[kTile][kLanes];
      for (int c = 0; c < kTile; c++)
        for (int x = 0; x < kLanes; x++) src[c][x] = m[qstride * (r * kTile + c) + x];
      PELMAR_WINO_AT(src, s[r], kLanes, 0.f)
    }
    for (int b = 0; b < kOut; b++) {
      float src[kTile][kLanes], d[kOut][kLanes];
      for (int r = 0; r < kTile; r++)
        for (int x = 0; x < kLanes; x++) src[r][x] = s[r][b][x];
      PELMAR_WINO_AT(src, d, kLanes, bias)
      for (int a = 0; a < kOut; a++)
        for (int x = 0; x < kLanes; x++) y[ys * a + kOut * x + b] = d[a][x];
    }
  }
};

template <typename K>
__attribute__((always_inline)) inline void inputChannelGroups(const InJob& j, int ic, float* buf) {
  const float* src = static_cast<const float*>(j.in->data) + j.in->cstep * ic;
  const size_t qstride = size_t(j.in->c) * j.tpad;
  // The six padded rows of a tile row; its last two are the next tile row's first two.
  float* rows[kTile];
  for (int k = 0; k < kTile; k++) rows[k] = buf + size_t(k) * j.g.rw;
  for (int ty = j.ty0; ty < j.ty1; ty++) {
    int k0 = 0;
    if (ty > j.ty0) {
      float* const done[4] = {rows[0], rows[1], rows[2], rows[3]};
      rows[0] = rows[4];
      rows[1] = rows[5];
      for (int k = 0; k < 4; k++) rows[2 + k] = done[k];
      k0 = 2;
    }
    for (int k = k0; k < kTile; k++) padRow(j, src, ty * kOut + k - j.pt, rows[k]);
    // Groups in order: a last group past the row's end writes lanes that the next row's
    // first group then overwrites (and the last row's go to the slack past the chunk).
    float* v = j.v + size_t(ic) * j.tpad + size_t(ty - j.ty0) * j.g.tw;
    for (int gx = 0; gx < j.g.groups; gx++)
      K::input(rows, kOut * kLanes * gx, v + kLanes * gx, qstride);
  }
}

template <typename K>
__attribute__((always_inline)) inline void outputChannelGroups(const OutJob& j, int oc) {
  Mat& out = *j.out;
  float* dst = static_cast<float*>(out.data) + out.cstep * oc;
  const size_t qstride = size_t(j.outch) * j.tpad;
  const float bias = j.bias ? j.bias[oc] : 0.f;
  alignas(32) float y[kOut * kOut * kLanes];
  for (int ty = j.ty0; ty < j.ty1; ty++) {
    const float* m = j.m + size_t(oc) * j.tpad + size_t(ty - j.ty0) * j.g.tw;
    const int rows = std::min(kOut, out.h - ty * kOut);
    float* row0 = dst + size_t(out.w) * ty * kOut;
    for (int gx = 0; gx < j.g.groups; gx++) {
      const int x0 = kOut * kLanes * gx, n = std::min(kOut * kLanes, out.w - x0);
      if (n == kOut * kLanes && rows == kOut) {
        K::output(m + kLanes * gx, qstride, bias, row0 + x0, size_t(out.w));
        continue;
      }
      // The picture's edge: through a buffer, dropping what lies past it.
      K::output(m + kLanes * gx, qstride, bias, y, kOut * kLanes);
      for (int a = 0; a < rows; a++)
        std::memcpy(row0 + size_t(out.w) * a + x0, y + a * kOut * kLanes,
                    sizeof(float) * size_t(n));
    }
    if (j.act->type != 0) j.act->apply(row0, size_t(out.w) * rows);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PELMAR_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline

// In-lane 4x4 transposes: a..d each hold two rows of 4 (low and high half).
PELMAR_AVX2 void transpose4(__m256& a, __m256& b, __m256& c, __m256& d) {
  const __m256 u0 = _mm256_unpacklo_ps(a, b), u1 = _mm256_unpackhi_ps(a, b);
  const __m256 u2 = _mm256_unpacklo_ps(c, d), u3 = _mm256_unpackhi_ps(c, d);
  a = _mm256_shuffle_ps(u0, u2, 0x44);
  b = _mm256_shuffle_ps(u0, u2, 0xee);
  c = _mm256_shuffle_ps(u1, u3, 0x44);
  d = _mm256_shuffle_ps(u1, u3, 0xee);
}

PELMAR_AVX2 __m256 load2(const float* lo, const float* hi) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

// d = BT * s over 6 vectors.
PELMAR_AVX2 void bt6(const __m256* s, __m256* d) {
  const __m256 four = _mm256_set1_ps(4.f), five = _mm256_set1_ps(5.f), two = _mm256_set1_ps(2.f);
  const __m256 a = _mm256_sub_ps(s[4], s[2]);
  const __m256 b = _mm256_add_ps(s[1], s[2]), c = _mm256_add_ps(s[3], s[4]);
  const __m256 e = _mm256_sub_ps(s[1], s[2]), f = _mm256_sub_ps(s[4], s[3]);
  const __m256 g = _mm256_sub_ps(s[3], s[1]);
  d[0] = _mm256_fmadd_ps(four, s[0], _mm256_fnmadd_ps(five, s[2], s[4]));
  d[1] = _mm256_fnmadd_ps(four, b, c);
  d[2] = _mm256_fmadd_ps(four, e, f);
  d[3] = _mm256_fmadd_ps(two, g, a);
  d[4] = _mm256_fnmadd_ps(two, g, a);
  d[5] = _mm256_fmadd_ps(four, s[1], _mm256_fnmadd_ps(five, s[3], s[5]));
}

// d = AT * s (+ bias) over 6 vectors.
PELMAR_AVX2 void at6(const __m256* s, __m256* d, __m256 bias) {
  const __m256 e0 = _mm256_add_ps(s[1], s[2]), e1 = _mm256_sub_ps(s[1], s[2]);
  const __m256 e2 = _mm256_add_ps(s[3], s[4]), e3 = _mm256_sub_ps(s[3], s[4]);
  d[0] = _mm256_add_ps(_mm256_add_ps(s[0], bias), _mm256_add_ps(e0, e2));
  d[1] = _mm256_fmadd_ps(_mm256_set1_ps(2.f), e3, _mm256_add_ps(e1, bias));
  d[2] = _mm256_fmadd_ps(_mm256_set1_ps(4.f), e2, _mm256_add_ps(e0, bias));
  d[3] = _mm256_fmadd_ps(_mm256_set1_ps(8.f), e3, _mm256_add_ps(_mm256_add_ps(e1, s[5]), bias));
}

struct Avx2Kernels {
  __attribute__((target("avx2,fma"))) static void input(float* const* rows, int x0, float* v,
                                                        size_t qstride) {
    __m256 t[kTile][kTile];  // [input row][column position]
    for (int k = 0; k < kTile; k++) {
      // a..d hold four taps of tiles 0..3 (low halves) and 4..7 (high halves); transposed,
      // e[l] holds tap l of tile x in lane x. Taps 4 and 5 are the next tile's taps 0 and 1.
      const float* p = rows[k] + x0;
      __m256 e[kTile];
      __m256 a = load2(p, p + 16), b = load2(p + 4, p + 20), c = load2(p + 8, p + 24),
             d = load2(p + 12, p + 28);
      const __m256 f = load2(p + 16, p + 32);
      const __m256 u0 = _mm256_unpacklo_ps(b, c), u2 = _mm256_unpacklo_ps(d, f);
      e[4] = _mm256_shuffle_ps(u0, u2, 0x44);
      e[5] = _mm256_shuffle_ps(u0, u2, 0xee);
      transpose4(a, b, c, d);
      e[0] = a;
      e[1] = b;
      e[2] = c;
      e[3] = d;
      bt6(e, t[k]);
    }
    for (int c = 0; c < kTile; c++) {
      __m256 s[kTile], d[kTile];
      for (int k = 0; k < kTile; k++) s[k] = t[k][c];
      bt6(s, d);
      for (int r = 0; r < kTile; r++) _mm256_storeu_ps(v + qstride * (r * kTile + c), d[r]);
    }
  }
  __attribute__((target("avx2,fma"))) static void output(const float* m, size_t qstride, float bias,
                                                         float* y, size_t ys) {
    __m256 s[kTile][kOut];  // [row position][output column]
    const __m256 z = _mm256_setzero_ps();
    for (int r = 0; r < kTile; r++) {
      __m256 src[kTile];
      for (int c = 0; c < kTile; c++) src[c] = _mm256_loadu_ps(m + qstride * (r * kTile + c));
      at6(src, s[r], z);
    }
    const __m256 vb = _mm256_set1_ps(bias);
    __m256 o[kOut][kOut];  // [output row][output column]
    for (int b = 0; b < kOut; b++) {
      __m256 src[kTile], d[kOut];
      for (int r = 0; r < kTile; r++) src[r] = s[r][b];
      at6(src, d, vb);
      for (int a = 0; a < kOut; a++) o[a][b] = d[a];
    }
    for (int a = 0; a < kOut; a++) {
      __m256 p0 = o[a][0], p1 = o[a][1], p2 = o[a][2], p3 = o[a][3];
      transpose4(p0, p1, p2, p3);  // p_i: tile i | tile i + 4
      float* ya = y + ys * a;
      _mm256_storeu_ps(ya, _mm256_permute2f128_ps(p0, p1, 0x20));
      _mm256_storeu_ps(ya + 8, _mm256_permute2f128_ps(p2, p3, 0x20));
      _mm256_storeu_ps(ya + 16, _mm256_permute2f128_ps(p0, p1, 0x31));
      _mm256_storeu_ps(ya + 24, _mm256_permute2f128_ps(p2, p3, 0x31));
    }
  }
};
#undef PELMAR_AVX2

__attribute__((target("avx2,fma"))) void inputGroupsAvx2(const InJob& j, int ic, float* rows) {
  inputChannelGroups<Avx2Kernels>(j, ic, rows);
}
__attribute__((target("avx2,fma"))) void outputGroupsAvx2(const OutJob& j, int oc) {
  outputChannelGroups<Avx2Kernels>(j, oc);
}
#endif

void inputGroups(const InJob& j, int ic, float* rows) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return inputGroupsAvx2(j, ic, rows);
#endif
  inputChannelGroups<PortableKernels>(j, ic, rows);
}
void outputGroups(const OutJob& j, int oc) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return outputGroupsAvx2(j, oc);
#endif
  outputChannelGroups<PortableKernels>(j, oc);
}

}  // namespace

void winograd_pack(const float* weight, int outch, int inch, WinogradWeights* out) {
  static const double G[6][3] = {{1.0 / 4, 0, 0},
                                 {-1.0 / 6, -1.0 / 6, -1.0 / 6},
                                 {-1.0 / 6, 1.0 / 6, -1.0 / 6},
                                 {1.0 / 24, 1.0 / 12, 1.0 / 6},
                                 {1.0 / 24, -1.0 / 12, 1.0 / 6},
                                 {0, 0, 1}};
  out->inch = inch;
  out->outch = outch;
  std::vector<float> u(size_t(kPos) * outch * inch);
  for (int oc = 0; oc < outch; oc++)
    for (int ic = 0; ic < inch; ic++) {
      const float* g = weight + (size_t(oc) * inch + ic) * 9;
      double tmp[6][3];  // G * g
      for (int i = 0; i < 6; i++)
        for (int c = 0; c < 3; c++)
          tmp[i][c] = G[i][0] * g[c] + G[i][1] * g[3 + c] + G[i][2] * g[6 + c];
      for (int i = 0; i < 6; i++)
        for (int jj = 0; jj < 6; jj++) {
          const double v = tmp[i][0] * G[jj][0] + tmp[i][1] * G[jj][1] + tmp[i][2] * G[jj][2];
          u[(size_t(i * 6 + jj) * outch + oc) * inch + ic] = float(v);
        }
    }
  out->u.resize(kPos);
  out->z.resize(kPos);
  for (int q = 0; q < kPos; q++) {
    pack_a(u.data() + size_t(q) * outch * inch, outch, inch, &out->u[q]);
    pack_direct(u.data() + size_t(q) * outch * inch, outch, inch, 1, &out->z[q]);
  }
}

bool winograd_pays(const ConvParams& p, int inch, int outch, int outw, int outh) {
  if (p.kernel_w != 3 || p.kernel_h != 3 || p.stride_w != 1 || p.stride_h != 1 ||
      p.dilation_w != 1 || p.dilation_h != 1 || p.group != 1)
    return false;
  // Measured against the direct product on one thread. With few channels, or few outputs
  // for many inputs, the transforms cost more than the products save.
  if (inch < 8 || outch < 8 || (outch < 16 && outch * 4 < inch)) return false;
  // Under 16 tiles, each transformed weight (four times the direct ones in size) serves too
  // few tiles: reading them costs more than the products save, once they no longer sit in
  // cache as they do in a layer run alone (128 -> 128 channels on 8x8 is about 0.2 ms slower
  // inside the SimCC network, though faster alone).
  if (outw < 8 || outh < 8 || ((outw + kOut - 1) / kOut) * ((outh + kOut - 1) / kOut) < 16)
    return false;
  // Otherwise it pays once there is enough work to spread the cost of each group of tiles,
  // the more so where whole tiles overrun the picture's edge. (Alone, half this much work
  // already pays; inside a network the transformed blocks then cost the next layers more
  // in cache than they save.)
  const double tiles_area = 16.0 * ((outw + kOut - 1) / kOut) * ((outh + kOut - 1) / kOut);
  const double waste = tiles_area / (double(outw) * outh);
  return double(inch) * outch * outw * outh >= 131072.0 * waste * waste;
}

void winograd_conv3x3(const Mat& in, const WinogradWeights& w, const float* bias, Mat& out,
                      const ConvParams& p, int pl, int pt, const Option& opt) {
  const Geometry g = geometryOf(out);
  const size_t per_tile = size_t(kPos) * (w.inch + w.outch) * sizeof(float);
  const int budget = std::max(kChunkTiles, int(kChunkBytes / per_tile));
  const int rows_per_chunk = std::max(1, std::min(g.th, budget / g.tw));
  const int max_tiles = rows_per_chunk * g.tw;
  // Slack for the lanes of a last group past the chunk's end.
  const int tpad = (max_tiles + kLanes - 1 + kGemmBlock - 1) / kGemmBlock * kGemmBlock;
  float* v = thread_scratch(kScratchWinoInput, size_t(kPos) * w.inch * tpad);
  float* m = thread_scratch(kScratchWinoProducts, size_t(kPos) * w.outch * tpad);
  const int threads = std::max(1, opt.num_threads);
  for (int ty0 = 0; ty0 < g.th; ty0 += rows_per_chunk) {
    const int ty1 = std::min(g.th, ty0 + rows_per_chunk);
    const int tiles = (ty1 - ty0) * g.tw;
    const InJob ij = {&in, g, pl, pt, ty0, ty1, p.pad_value, v, tpad};
    const int tin = std::min(threads, w.inch);
    parallel_for(tin, opt, [&](int t) {
      float* rows = thread_scratch(kScratchWinoRows, size_t(kTile) * g.rw);
      for (int ic = t; ic < w.inch; ic += tin) inputGroups(ij, ic, rows);
    });
    if (conv1x1_available()) {
      // Each position's product as a pointwise convolution over the tiles.
      Option one = opt;
      one.num_threads = 1;
      parallel_for(kPos, opt, [&](int q) {
        pointwise(v + size_t(q) * w.inch * tpad, size_t(tpad), size_t(tiles), w.z[q], nullptr,
                  Activation(), m + size_t(q) * w.outch * tpad, size_t(tpad), one);
      });
    } else {
      gemm_dense_batch(w.u.data(), kPos, tiles, v, size_t(w.inch) * tpad, size_t(tpad), m,
                       size_t(w.outch) * tpad, size_t(tpad), opt);
    }
    const OutJob oj = {m, g, w.outch, tpad, ty0, ty1, bias, &out, &p.activation};
    const int tout = std::min(threads, w.outch);
    parallel_for(tout, opt, [&](int t) {
      for (int oc = t; oc < w.outch; oc += tout) outputGroups(oj, oc);
    });
  }
}

}  // namespace ncnn
