#include "winograd.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "direct_kernels.h"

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
// At least this many when the products are taken a group of outputs at a time.
const int kGroupedTiles = 32;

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

// Tiles are transformed 8 at a time, one tile per vector lane. The input transform takes them
// in order over the pass's tiles (row after row of tiles), so that no lane is spent past the
// end of a row of tiles; the output transform takes them along each tile row.
const int kLanes = 8;

struct Geometry {
  int tw, th;  // tiles across and down
  int cols;    // columns of a padded input row that the tiles reach
  int rs;      // floats between the rows of a vertically transformed tile row
};

Geometry geometryOf(const Mat& out) {
  Geometry g;
  g.tw = (out.w + kOut - 1) / kOut;
  g.th = (out.h + kOut - 1) / kOut;
  g.cols = kOut * g.tw + 2;
  g.rs = (g.cols + 7) / 8 * 8;
  return g;
}

// Where each tile of a pass starts in the vertically transformed rows (a whole number of
// groups of 8, the lanes past the last tile reading the first).
void fillTiles(const Geometry& g, int ty0, int ty1, std::vector<int>* t) {
  const int n = (ty1 - ty0) * g.tw;
  t->assign(size_t(n + kLanes - 1) / kLanes * kLanes, 0);
  for (int i = 0; i < n; i++) (*t)[i] = (i / g.tw) * kTile * g.rs + kOut * (i % g.tw);
}

// Floats between the 36 positions' blocks of n: an odd number of cache lines, so that the
// same column of every position falls in a different cache set (with a multiple of 4 KB they
// would all compete for one set as the transforms write and read all 36 together).
size_t planeStride(size_t n) {
  const size_t lines = (n + 15) / 16;
  return 16 * (lines | 1);
}

int roundUp(int n, int k) { return (n + k - 1) / k * k; }

struct InJob {
  const Mat* in;
  Geometry g;
  int pl, pt, ty0, ty1;
  float pad_value;
  float* v;  // [36][inch][tpad], positions vq apart; the pass's tile i at column i
  int tpad;
  size_t vq;
  const int* tiles;  // fillTiles
};

struct OutJob {
  const float* m;  // [36][outch][tpad], positions mq apart; output oc at row oc - oc0
  Geometry g;
  int outch, tpad, ty0, ty1;
  size_t mq;
  const float* bias;
  Mat* out;
  const Activation* act;
  int oc0;
};

// Portable kernels: lanes as plain arrays.
struct PortableKernels {
  // d[r * rs + x] = BT[r] applied down the six rows s[.][x], for x < n.
  static void vertical(const float* const* s, int n, float* d, size_t rs) {
    float* dr[kTile];
    for (int r = 0; r < kTile; r++) dr[r] = d + rs * r;
    PELMAR_WINO_BT(s, dr, n)
  }
  // v[q * qstride + lane] for the 8 tiles whose vertically transformed rows start at
  // t + off[lane] (rows rs apart).
  static void input(const float* t, const int* off, size_t rs, float* v, size_t qstride) {
    for (int r = 0; r < kTile; r++) {
      float s[kTile][kLanes], d[kTile][kLanes];
      for (int x = 0; x < kLanes; x++)
        for (int c = 0; c < kTile; c++) s[c][x] = t[off[x] + rs * r + c];
      PELMAR_WINO_BT(s, d, kLanes)
      for (int c = 0; c < kTile; c++)
        for (int x = 0; x < kLanes; x++) v[qstride * (r * kTile + c) + x] = d[c][x];
    }
  }
  // The 4 output rows of 8 tiles side by side (32 floats each) from m[q * qstride + lane],
  // plus bias.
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

// The parts of a worker's buffer that are the same for every channel of a pass: the row of
// the padding value, and the vertically transformed columns outside the picture (all six
// rows the padding value there).
void prepareInput(const InJob& j, float* buf) {
  const Geometry& g = j.g;
  const int nty = j.ty1 - j.ty0;
  float* pad_row = buf + size_t(nty) * kTile * g.rs;
  std::fill(pad_row, pad_row + j.in->w, j.pad_value);
  const float pv[kTile][1] = {{j.pad_value}, {j.pad_value}, {j.pad_value},
                              {j.pad_value}, {j.pad_value}, {j.pad_value}};
  float e[kTile][1];
  PELMAR_WINO_BT(pv, e, 1)
  const int x0 = std::min(j.pl, g.cols), x1 = std::max(x0, std::min(g.cols, j.in->w + j.pl));
  for (int i = 0; i < nty * kTile; i++) {
    float* d = buf + size_t(g.rs) * i;
    std::fill(d, d + x0, e[i % kTile][0]);
    std::fill(d + x1, d + g.cols, e[i % kTile][0]);
  }
}

// One channel's input tiles of a pass (the buffer prepared): the vertical transform straight
// from the picture's rows (rows above and below it read as the row of the padding value),
// whole rows at a time; then the horizontal one, 8 tiles at a time.
template <typename K>
__attribute__((always_inline)) inline void inputChannel(const InJob& j, int ic, float* buf) {
  const Mat& in = *j.in;
  const Geometry& g = j.g;
  const int w = in.w, nty = j.ty1 - j.ty0, tiles = nty * g.tw;
  const float* src = static_cast<const float*>(in.data) + in.cstep * ic;
  float* t = buf;
  const float* pad_row = buf + size_t(nty) * kTile * g.rs;
  const int x0 = std::min(j.pl, g.cols), x1 = std::max(x0, std::min(g.cols, w + j.pl));
  if (x1 > x0)
    for (int i = 0; i < nty; i++) {
      const float* s[kTile];
      for (int l = 0; l < kTile; l++) {
        const int iy = (j.ty0 + i) * kOut + l - j.pt;
        s[l] = (iy < 0 || iy >= in.h ? pad_row : src + size_t(w) * iy);
      }
      K::vertical(s, x1 - x0, t + size_t(i) * kTile * g.rs + x0, size_t(g.rs));
    }
  const size_t qstride = j.vq;
  // Lanes past the pass's last tile write into the slack past it.
  float* v = j.v + size_t(ic) * j.tpad;
  for (int i = 0; i < tiles; i += kLanes) K::input(t, j.tiles + i, size_t(g.rs), v + i, qstride);
}

// One channel's output tiles of a pass where a tile row is shorter than the 8 lanes: 8 tiles
// at a time in order over the pass's tiles (rows of tiles side by side), through a buffer,
// each tile row's part stored in its place.
template <typename K>
__attribute__((always_inline)) inline void outputShortRows(const OutJob& j, int oc, float* dst,
                                                           float bias, float* y) {
  const Mat& out = *j.out;
  const int tw = j.g.tw, tiles = (j.ty1 - j.ty0) * tw;
  const float* m = j.m + size_t(oc - j.oc0) * j.tpad;
  for (int i = 0; i < tiles; i += kLanes) {
    K::output(m + i, j.mq, bias, y, kOut * kLanes);
    for (int l = i, end = std::min(tiles, i + kLanes); l < end;) {
      const int ty = j.ty0 + l / tw, tx = l % tw, run = std::min(tw - tx, end - l);
      const int x0 = kOut * tx, n = std::min(kOut * run, out.w - x0);
      const int rows = std::min(kOut, out.h - ty * kOut);
      float* row0 = dst + size_t(out.w) * ty * kOut + x0;
      for (int a = 0; a < rows; a++)
        std::memcpy(row0 + size_t(out.w) * a, y + a * kOut * kLanes + kOut * (l - i),
                    sizeof(float) * size_t(n));
      l += run;
    }
  }
  const int y0 = j.ty0 * kOut, y1 = std::min(out.h, j.ty1 * kOut);
  if (j.act->type != 0) j.act->apply(dst + size_t(out.w) * y0, size_t(out.w) * (y1 - y0));
}

// One channel's output tiles of a pass, 8 tiles side by side along each tile row (their rows
// stored whole), the lanes of a last group past the row's end dropped. (Taken in order over
// the pass's tiles, with a store per tile row, it ran no faster, except where a tile row is
// shorter than the 8 lanes.)
template <typename K>
__attribute__((always_inline)) inline void outputChannel(const OutJob& j, int oc) {
  Mat& out = *j.out;
  float* dst = static_cast<float*>(out.data) + out.cstep * oc;
  const float bias = j.bias ? j.bias[oc] : 0.f;
  const int groups = (j.g.tw + kLanes - 1) / kLanes;
  alignas(32) float y[kOut * kOut * kLanes];
  if (j.g.tw < kLanes) return outputShortRows<K>(j, oc, dst, bias, y);
  for (int ty = j.ty0; ty < j.ty1; ty++) {
    const float* m = j.m + size_t(oc - j.oc0) * j.tpad + size_t(ty - j.ty0) * j.g.tw;
    const int rows = std::min(kOut, out.h - ty * kOut);
    float* row0 = dst + size_t(out.w) * ty * kOut;
    for (int gx = 0; gx < groups; gx++) {
      const int x0 = kOut * kLanes * gx, n = std::min(kOut * kLanes, out.w - x0);
      if (n == kOut * kLanes && rows == kOut) {
        K::output(m + kLanes * gx, j.mq, bias, row0 + x0, size_t(out.w));
        continue;
      }
      // The picture's edge: through a buffer, dropping what lies past it.
      K::output(m + kLanes * gx, j.mq, bias, y, kOut * kLanes);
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

// Two floats from each of a, b (low half) and c, d (high half).
PELMAR_AVX2 __m256 load2x2(const float* a, const float* b, const float* c, const float* d) {
  const __m128 lo = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(a)),
                                               reinterpret_cast<const double*>(b)));
  const __m128 hi = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(c)),
                                               reinterpret_cast<const double*>(d)));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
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

// The kernels' bodies, built twice: for AVX2/FMA and with AVX-512's 32 registers (fewer
// spills of the output transform's 24 vectors).
struct Avx2Bodies {
  PELMAR_AVX2 static void vertical(const float* const* s, int n, float* d, size_t rs) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
      __m256 a[kTile], b[kTile];
      for (int l = 0; l < kTile; l++) a[l] = _mm256_loadu_ps(s[l] + x);
      bt6(a, b);
      for (int r = 0; r < kTile; r++) _mm256_storeu_ps(d + rs * r + x, b[r]);
    }
    if (x < n) {
      const float* st[kTile];
      for (int l = 0; l < kTile; l++) st[l] = s[l] + x;
      PortableKernels::vertical(st, n - x, d + x, rs);
    }
  }
  PELMAR_AVX2 static void input(const float* t, const int* off, size_t rs, float* v,
                                size_t qstride) {
    for (int r = 0; r < kTile; r++) {
      const float* p[kLanes];
      for (int x = 0; x < kLanes; x++) p[x] = t + off[x] + rs * r;
      // a..d: taps 0..3 of tiles 0..3 (low halves) and 4..7 (high halves); transposed, e[c]
      // holds tap c of tile x in lane x.
      __m256 e[kTile], d[kTile];
      __m256 a = load2(p[0], p[4]), b = load2(p[1], p[5]), c = load2(p[2], p[6]),
             f = load2(p[3], p[7]);
      transpose4(a, b, c, f);
      e[0] = a;
      e[1] = b;
      e[2] = c;
      e[3] = f;
      const __m256 g01 = load2x2(p[0] + 4, p[1] + 4, p[4] + 4, p[5] + 4),
                   g23 = load2x2(p[2] + 4, p[3] + 4, p[6] + 4, p[7] + 4);
      e[4] = _mm256_shuffle_ps(g01, g23, 0x88);
      e[5] = _mm256_shuffle_ps(g01, g23, 0xdd);
      bt6(e, d);
      for (int k = 0; k < kTile; k++) _mm256_storeu_ps(v + qstride * (r * kTile + k), d[k]);
    }
  }
  PELMAR_AVX2 static void output(const float* m, size_t qstride, float bias, float* y, size_t ys) {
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

#define PELMAR_WINO_KERNELS(NAME, TARGET)                                                          \
  struct NAME {                                                                                    \
    __attribute__((target(TARGET))) static void vertical(const float* const* s, int n, float* d,   \
                                                         size_t rs) {                              \
      Avx2Bodies::vertical(s, n, d, rs);                                                           \
    }                                                                                              \
    __attribute__((target(TARGET))) static void input(const float* t, const int* off, size_t rs,   \
                                                      float* v, size_t qstride) {                  \
      Avx2Bodies::input(t, off, rs, v, qstride);                                                   \
    }                                                                                              \
    __attribute__((target(TARGET))) static void output(const float* m, size_t qstride, float bias, \
                                                       float* y, size_t ys) {                      \
      Avx2Bodies::output(m, qstride, bias, y, ys);                                                 \
    }                                                                                              \
  };                                                                                               \
  __attribute__((target(TARGET))) void inputChannel##NAME(const InJob& j, int ic, float* buf) {    \
    inputChannel<NAME>(j, ic, buf);                                                                \
  }                                                                                                \
  __attribute__((target(TARGET))) void outputChannel##NAME(const OutJob& j, int oc) {              \
    outputChannel<NAME>(j, oc);                                                                    \
  }

PELMAR_WINO_KERNELS(Avx2, "avx2,fma")
PELMAR_WINO_KERNELS(Avx512, "avx512f,avx512vl,avx2,fma")
#undef PELMAR_WINO_KERNELS

// Floats of a group's weight stream fetched ahead of the products: a layer's transformed
// weights are read from memory once per pass, and the hardware's prefetchers alone left the
// products waiting on them.
const int kWeightsAhead = 1024;

// m[o * ldm + t] = sum_i w[16 * i + o] * v[i * ldv + t] for the 16 outputs of one group at one
// position, over the pass's tiles: blocks of 48 tiles by 8 outputs (each broadcast weight
// serving three vectors), then the last tiles 16 at a time by all 16 outputs (the last vector
// masked). The weights of the stream (up to last) are fetched kWeightsAhead floats ahead while
// the first block reads them.
__attribute__((target("avx512f"))) void groupProducts(const float* w, const float* v, size_t ldv,
                                                      int inch, int tiles, float* m, size_t ldm,
                                                      const float* last) {
  int t0 = 0;
  for (; tiles - t0 > 32; t0 += 48) {
    const __mmask16 k = lanes_first(tiles - t0 - 32);
    const float* x = v + t0;
    for (int h = 0; h < 16; h += 8) {
      __m512 acc[8][3];
      for (int o = 0; o < 8; o++) acc[o][0] = acc[o][1] = acc[o][2] = _mm512_setzero_ps();
      for (int i = 0; i < inch; i++) {
        const float* wi = w + 16 * i + h;
        if (t0 == 0 && h == 0)
          _mm_prefetch(reinterpret_cast<const char*>(std::min(wi + kWeightsAhead, last)),
                       _MM_HINT_T0);
        const float* xi = x + ldv * i;
        const __m512 x0 = _mm512_loadu_ps(xi), x1 = _mm512_loadu_ps(xi + 16),
                     x2 = _mm512_maskz_loadu_ps(k, xi + 32);
        for (int o = 0; o < 8; o++) {
          const __m512 b = _mm512_set1_ps(wi[o]);
          acc[o][0] = _mm512_fmadd_ps(b, x0, acc[o][0]);
          acc[o][1] = _mm512_fmadd_ps(b, x1, acc[o][1]);
          acc[o][2] = _mm512_fmadd_ps(b, x2, acc[o][2]);
        }
      }
      for (int o = 0; o < 8; o++)
        for (int c = 0; c < 3; c++) _mm512_storeu_ps(m + ldm * (h + o) + t0 + 16 * c, acc[o][c]);
    }
  }
  for (; t0 < tiles; t0 += 16) {
    const __mmask16 k = lanes_first(tiles - t0);
    __m512 acc[16];
    for (int o = 0; o < 16; o++) acc[o] = _mm512_setzero_ps();
    const float* x = v + t0;
    for (int i = 0; i < inch; i++) {
      const float* wi = w + 16 * i;
      if (t0 == 0)
        _mm_prefetch(reinterpret_cast<const char*>(std::min(wi + kWeightsAhead, last)),
                     _MM_HINT_T0);
      const __m512 xv = _mm512_maskz_loadu_ps(k, x + ldv * i);
      for (int o = 0; o < 16; o++) acc[o] = _mm512_fmadd_ps(_mm512_set1_ps(wi[o]), xv, acc[o]);
    }
    for (int o = 0; o < 16; o++) _mm512_storeu_ps(m + ldm * o + t0, acc[o]);
  }
}
#endif

void transformInput(const InJob& j, int ic, float* buf) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_level() >= 2) return inputChannelAvx512(j, ic, buf);
  if (simd_enabled()) return inputChannelAvx2(j, ic, buf);
#endif
  inputChannel<PortableKernels>(j, ic, buf);
}
void transformOutput(const OutJob& j, int oc) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_level() >= 2) return outputChannelAvx512(j, oc);
  if (simd_enabled()) return outputChannelAvx2(j, oc);
#endif
  outputChannel<PortableKernels>(j, oc);
}

// Whether the products run by groups of 16 outputs (AVX-512): up to kManyTiles tiles. Over
// more (large pictures, e.g. a parser's 128x128 and 256x256 layers) the pointwise products of
// all outputs over larger passes ran faster.
const int kManyTiles = 1024;
bool groupsAvailable(const Geometry& g) {
#if defined(__x86_64__) && defined(__GNUC__)
  return simd_level() >= 2 && g.tw * g.th < kManyTiles;
#else
  (void)g;
  return false;
#endif
}

// Tile rows per pass, at most most_rows, for the fewest vectors of 16 tiles over the picture
// (the last of each pass partly empty), each pass costing about kPassLanes more.
const int kPassLanes = 8;
int groupedRows(const Geometry& g, int most_rows) {
  int best = most_rows, best_cost = 0;
  for (int r = most_rows; r >= 1; r--) {
    const int full = g.th / r, rest = g.th % r;
    const int cost = full * (roundUp(r * g.tw, 16) + kPassLanes) +
                     (rest ? roundUp(rest * g.tw, 16) + kPassLanes : 0);
    if (r == most_rows || cost < best_cost) best = r, best_cost = cost;
  }
  return best;
}

// Whether passes this many, each whole on one thread, keep threads this many busy: a quarter
// of the busiest thread's time idle on the others at most.
bool passesBalanced(int passes, int threads) {
  return passes >= threads && passes * 4 >= (passes + threads - 1) / threads * threads * 3;
}

// Tile rows per pass, at most most_rows, when whole passes are shared among the threads: the
// fewest vectors of 16 tiles on the busiest thread (as groupedRows counts them), fewer passes
// where that ties. 32 tile rows at 2 threads in passes of 3 leave one thread 6 passes and the
// other 5; in passes of 2 each takes 8.
int sharedRows(const Geometry& g, int most_rows, int threads) {
  int best = most_rows, best_cost = 0;
  for (int r = most_rows; r >= 1; r--) {
    const int passes = (g.th + r - 1) / r, busiest = (passes + threads - 1) / threads;
    const int cost = busiest * (roundUp(r * g.tw, 16) + kPassLanes);
    if (r == most_rows || cost < best_cost) best = r, best_cost = cost;
  }
  return best;
}

// The products of a pass's tiles, group by group of 16 outputs: each group's 36 products into
// a buffer of the worker's, then its outputs transformed from there. Each group's weights are
// one stream read once per pass, and the products stay in the cache.
void groupPass(const float* v, size_t vq, int tpad, int tiles, const WinogradWeights& w,
               const std::vector<float>& f, const OutJob& proto, const Option& opt) {
#if defined(__x86_64__) && defined(__GNUC__)
  const int groups = (w.outch() + 15) / 16, inch = w.inch();
  const size_t mq = planeStride(size_t(16) * tpad);
  const size_t per_group = size_t(kPos) * inch * 16;
  const float* last = f.data() + f.size() - 16;
  const int shares = std::max(1, opt.num_threads), threads = std::min(shares, groups);
  if (threads * 4 < shares * 3 && tiles > 16) {
    // Too few groups to go round: every group's products into one buffer, the pass's tiles
    // split in runs of whole vectors (each tile's sums the same however they are cut), then
    // the outputs transformed channel by channel.
    const int vectors = (tiles + 15) / 16;
    const int runs = std::min(vectors, (shares + groups - 1) / groups * 2);
    const size_t per_m = kPos * mq;
    float* all = thread_scratch(kScratchWinoProducts, per_m * groups);
    parallel_for(groups * runs, opt, [&](int job) {
      const int og = job / runs, r = job % runs;
      const int t0 = 16 * (vectors * r / runs),
                t1 = std::min(tiles, 16 * (vectors * (r + 1) / runs));
      const float* wg = f.data() + per_group * og;
      float* m = all + per_m * og;
      for (int q = 0; q < kPos; q++)
        groupProducts(wg + size_t(inch) * 16 * q, v + vq * q + t0, size_t(tpad), inch, t1 - t0,
                      m + mq * q + t0, size_t(tpad), last);
    });
    parallel_for(w.outch(), opt, [&](int oc) {
      OutJob oj = proto;
      oj.oc0 = oc / 16 * 16;
      oj.m = all + per_m * (oc / 16);
      oj.mq = mq;
      transformOutput(oj, oc);
    });
    return;
  }
  parallel_for(threads, opt, [&](int t) {
    float* m = thread_scratch(kScratchWinoProducts, kPos * mq);
    OutJob oj = proto;
    oj.m = m;
    oj.mq = mq;
    for (int og = t; og < groups; og += threads) {
      const float* wg = f.data() + per_group * og;
      for (int q = 0; q < kPos; q++)
        groupProducts(wg + size_t(inch) * 16 * q, v + vq * q, size_t(tpad), inch, tiles, m + mq * q,
                      size_t(tpad), last);
      oj.oc0 = 16 * og;
      for (int oc = oj.oc0; oc < std::min(w.outch(), oj.oc0 + 16); oc++) transformOutput(oj, oc);
    }
  });
#else
  (void)v, (void)vq, (void)tpad, (void)tiles, (void)w, (void)f, (void)proto, (void)opt;
#endif
}

std::atomic<size_t> g_bytes_held{0};

}  // namespace

WinogradWeights::~WinogradWeights() { g_bytes_held.fetch_sub(bytes()); }

void WinogradWeights::assign(const float* weight, int outch, int inch) {
  // Forms of weights loaded before are stale (not while a forward runs).
  g_bytes_held.fetch_sub(bytes_.exchange(0));
  forms_.store(0);
  u_.clear();
  z_.clear();
  std::vector<float>().swap(f_);
  raw_.assign(weight, weight + size_t(outch) * inch * 9);
  outch_ = outch;
  inch_ = inch;
}

float* WinogradWeights::run(Form form, int q, int oc, int* step) const {
  switch (form) {
    case kGemm:  // [outch / 4][inch][4]
      *step = kGemmRows;
      return u_[q].data.data() + size_t(oc / kGemmRows) * inch_ * kGemmRows + oc % kGemmRows;
    case kPointwise: {  // groups of 16 outputs while 16 are left, then of 8, each [inch][lanes]
      const int o16 = oc / 16 * 16, whole = outch_ - o16 >= 16;
      const int o0 = whole ? o16 : o16 + (oc - o16) / 8 * 8;
      *step = whole ? 16 : 8;
      return z_[q].data.data() + size_t(o0) * inch_ + (oc - o0);
    }
    default:  // [outch / 16][36][inch][16]
      *step = 16;
      return f_.data() + (size_t(oc / 16) * kPos + q) * inch_ * 16 + oc % 16;
  }
}

void WinogradWeights::pack(Form form) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (forms() & form) return;
  size_t floats = 0;
  if (form == kGemm) {
    u_.resize(kPos);
    for (PackedA& a : u_) {
      a.m = outch_;
      a.k = inch_;
      a.data.assign(size_t(outch_ + kGemmRows - 1) / kGemmRows * kGemmRows * inch_, 0.f);
      floats += a.data.size();
    }
  } else if (form == kPointwise) {
    z_.resize(kPos);
    for (DirectWeights& d : z_) {
      d.inch = inch_;
      d.outch = outch_;
      d.data.assign(size_t(outch_ + 7) / 8 * 8 * inch_, 0.f);
      floats += d.data.size();
    }
  } else {
    f_.assign(size_t(outch_ + 15) / 16 * kPos * inch_ * 16, 0.f);
    floats = f_.size();
  }
  if (raw_.empty()) {
    // The raw weights went with the first form packed; the others are its values rearranged.
    const int have = forms();
    const Form from = have & kGrouped ? kGrouped : have & kGemm ? kGemm : kPointwise;
    for (int q = 0; q < kPos; q++)
      for (int oc = 0; oc < outch_; oc++) {
        int ss, ds;
        const float* src = run(from, q, oc, &ss);
        float* dst = run(form, q, oc, &ds);
        for (int ic = 0; ic < inch_; ic++) dst[size_t(ds) * ic] = src[size_t(ss) * ic];
      }
  } else {
    static const double G[6][3] = {{1.0 / 4, 0, 0},
                                   {-1.0 / 6, -1.0 / 6, -1.0 / 6},
                                   {-1.0 / 6, 1.0 / 6, -1.0 / 6},
                                   {1.0 / 24, 1.0 / 12, 1.0 / 6},
                                   {1.0 / 24, -1.0 / 12, 1.0 / 6},
                                   {0, 0, 1}};
    // One output at a time, every step a loop over the inputs (the compiler vectorises them).
    std::vector<double> g(size_t(9) * inch_), t(size_t(18) * inch_);  // [9][inch], [6][3][inch]
    for (int oc = 0; oc < outch_; oc++) {
      const float* w = raw_.data() + size_t(oc) * inch_ * 9;
      for (int ic = 0; ic < inch_; ic++)
        for (int k = 0; k < 9; k++) g[size_t(k) * inch_ + ic] = w[size_t(ic) * 9 + k];
      for (int i = 0; i < 6; i++)  // t = G * g
        for (int c = 0; c < 3; c++) {
          const double *g0 = &g[size_t(c) * inch_], *g1 = g0 + size_t(3) * inch_,
                       *g2 = g0 + size_t(6) * inch_;
          double* d = &t[size_t(i * 3 + c) * inch_];
          for (int ic = 0; ic < inch_; ic++)
            d[ic] = G[i][0] * g0[ic] + G[i][1] * g1[ic] + G[i][2] * g2[ic];
        }
      for (int i = 0; i < 6; i++)  // t * G^T, into the form's place
        for (int jj = 0; jj < 6; jj++) {
          const double *t0 = &t[size_t(i * 3) * inch_], *t1 = t0 + inch_, *t2 = t1 + inch_;
          int ds;
          float* d = run(form, i * 6 + jj, oc, &ds);
          for (int ic = 0; ic < inch_; ic++)
            d[size_t(ds) * ic] = float(t0[ic] * G[jj][0] + t1[ic] * G[jj][1] + t2[ic] * G[jj][2]);
        }
    }
    std::vector<float>().swap(raw_);
  }
  bytes_.fetch_add(floats * sizeof(float), std::memory_order_relaxed);
  g_bytes_held.fetch_add(floats * sizeof(float));
  forms_.fetch_or(form, std::memory_order_release);
}

size_t winograd_bytes_held() { return g_bytes_held.load(); }

bool winograd_pays(const ConvParams& p, int inch, int outch, int outw, int outh) {
  if (p.kernel_w != 3 || p.kernel_h != 3 || p.stride_w != 1 || p.stride_h != 1 ||
      p.dilation_w != 1 || p.dilation_h != 1 || p.group != 1)
    return false;
  // Measured against the direct product on one thread. With few channels, or few outputs
  // for many inputs, the transforms cost more than the products save.
  if (inch < 8 || outch < 8 || (outch < 16 && outch * 4 < inch)) return false;
  // Under 9 tiles, each transformed weight (four times the direct ones in size) serves too
  // few tiles, most of a vector of 16 of them empty (128 -> 128 channels on 8x8 is slower
  // inside the SimCC network).
  if (outw < 8 || outh < 8 || ((outw + kOut - 1) / kOut) * ((outh + kOut - 1) / kOut) < 9)
    return false;
  // Otherwise it pays once there is enough work to spread the cost of each group of tiles,
  // the more so where whole tiles overrun the picture's edge. (Measured inside the networks,
  // with the weights streamed from memory: 64 -> 32 channels on 10x10 and 16 -> 16 on 20x20
  // pay.)
  const double tiles_area = 16.0 * ((outw + kOut - 1) / kOut) * ((outh + kOut - 1) / kOut);
  const double waste = tiles_area / (double(outw) * outh);
  return double(inch) * outch * outw * outh >= 32768.0 * waste * waste;
}

void winograd_conv3x3(const Mat& in, const WinogradWeights& w, const float* bias, Mat& out,
                      const ConvParams& p, int pl, int pt, const Option& opt) {
  const Geometry g = geometryOf(out);
  const bool grouped = groupsAvailable(g);
  const int inch = w.inch(), outch = w.outch();
  // The form of the weights this forward takes (packed here on first use).
  const bool by_pointwise = !grouped && conv1x1_available();
  const std::vector<float>* f = grouped ? &w.grouped() : nullptr;
  const std::vector<DirectWeights>* z = by_pointwise ? &w.pointwise() : nullptr;
  const std::vector<PackedA>* u = grouped || by_pointwise ? nullptr : &w.gemm();
  // Grouped, the products of only one group of outputs are kept at a time.
  const size_t per_tile = size_t(kPos) * (inch + (grouped ? 16 : outch)) * sizeof(float);
  const int budget = std::max(grouped ? kGroupedTiles : kChunkTiles, int(kChunkBytes / per_tile));
  const int most_rows = std::max(1, std::min(g.th, budget / g.tw));
  int rows_per_chunk = grouped ? groupedRows(g, most_rows) : most_rows;
  const int threads = std::max(1, opt.num_threads);
  // Fewer passes than threads: cut in as many passes as threads, each then whole on one
  // thread; more: cut so that the threads get even shares of whole passes. Neither cut
  // changes a bit: every tile's sums are the same in any pass (in the AVX-512 products), and
  // the activation runs tile row by tile row, or is exact element by element whatever range
  // it is given.
  const bool exact_act = p.activation.type >= 0 && p.activation.type <= 3;
  bool cut = false;
  const bool recut = threads > 1 && (grouped || by_pointwise) && (g.tw >= kLanes || exact_act);
  if (recut && (g.th + rows_per_chunk - 1) / rows_per_chunk < threads) {
    rows_per_chunk = (g.th + threads - 1) / threads;
    cut = true;
  } else if (recut) {
    const int r = sharedRows(g, rows_per_chunk, threads);
    if (passesBalanced((g.th + r - 1) / r, threads)) rows_per_chunk = r;
  }
  const int max_tiles = rows_per_chunk * g.tw;
  // Slack for the lanes of a last group past the chunk's end, and whole vectors or blocks of
  // the products' columns.
  const int block = grouped ? 16 : kGemmBlock;
  const int tpad = roundUp(max_tiles + kLanes - 1, block);
  const size_t vq = planeStride(size_t(inch) * tpad), mq = planeStride(size_t(outch) * tpad);
  const int passes = (g.th + rows_per_chunk - 1) / rows_per_chunk;
  // One pass: its input transformed, its products and its outputs, on up to opt.num_threads
  // threads (the passes themselves one after another).
  auto runPass = [&](int pass, const Option& o) {
    const int shares = std::max(1, o.num_threads);
    float* v = thread_scratch(kScratchWinoInput, kPos * vq);
    float* m = grouped ? nullptr : thread_scratch(kScratchWinoProducts, kPos * mq);
    thread_local std::vector<int> table;
    const int ty0 = pass * rows_per_chunk, ty1 = std::min(g.th, ty0 + rows_per_chunk);
    const int tiles = (ty1 - ty0) * g.tw;
    fillTiles(g, ty0, ty1, &table);
    const InJob ij = {&in, g, pl, pt, ty0, ty1, p.pad_value, v, tpad, vq, table.data()};
    const int tin = std::min(shares, inch);
    const size_t buf = size_t(ty1 - ty0) * kTile * g.rs + size_t(in.w);
    parallel_for(tin, o, [&](int t) {
      float* rows = thread_scratch(kScratchWinoRows, buf);
      prepareInput(ij, rows);
      for (int ic = t; ic < inch; ic += tin) transformInput(ij, ic, rows);
    });
    const OutJob oj = {m, g, outch, tpad, ty0, ty1, mq, bias, &out, &p.activation, 0};
    if (grouped) {
      groupPass(v, vq, tpad, tiles, w, *f, oj, o);
      return;
    }
    if (by_pointwise) {
      // Each position's product as a pointwise convolution over the tiles.
      Option one = o;
      one.num_threads = 1;
      parallel_for(kPos, o, [&](int q) {
        pointwise(v + vq * q, size_t(tpad), size_t(tiles), (*z)[q], nullptr, Activation(),
                  m + mq * q, size_t(tpad), one);
      });
    } else {
      gemm_dense_batch(u->data(), kPos, tiles, v, vq, size_t(tpad), m, mq, size_t(tpad), o);
    }
    const int tout = std::min(shares, outch);
    parallel_for(tout, o, [&](int t) {
      for (int oc = t; oc < outch; oc += tout) transformOutput(oj, oc);
    });
  };
  // Passes write disjoint output rows and the same arithmetic runs in each however the work is
  // shared. With enough of them each runs whole on one thread, its transformed input and
  // products staying in that core's cache: shared within a pass, they crossed between the
  // cores three times a pass. So do the passes of a picture cut for the threads even where
  // they are fewer than the threads (5 tile rows at 4 threads make 3 passes of 2 rows): one
  // thread left idle costs less than the crossings (16 -> 16 channels at 20 x 20 inside the
  // detector, 4 threads: 0.06 ms with the 3 passes shared, 0.02 ms each whole).
  if (threads > 1 && passes >= 2 && (passesBalanced(passes, threads) || cut)) {
    Option one = opt;
    one.num_threads = 1;
    parallel_for_each(passes, opt, [&](int pass) { runPass(pass, one); });
    return;
  }
  for (int pass = 0; pass < passes; pass++) runPass(pass, opt);
}

}  // namespace ncnn
