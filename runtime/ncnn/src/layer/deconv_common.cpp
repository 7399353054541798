#include "deconv_common.h"

#include <climits>

#include "conv1x1.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ncnn {

namespace {

// Below this many input channels per group a product has too little depth to pay for writing
// its rows out and reading them back.
const int kProductInputs = 8;

// Where the layer's output lies in the full (uncut) result, and the input's size.
struct DeconvGeometry {
  int w = 0, h = 0;        // input
  int outw = 0, outh = 0;  // output
  int pl = 0, pt = 0;      // full-result columns and rows cut before the output
  int kw = 0, kh = 0, sw = 1, sh = 1, dw = 1, dh = 1;
};

// The kernel columns of one input row as they meet an output row: tap kx reads the row at
// src + src_step * kx, weighted by k[kx] (all weights 1 when k is null).
struct RowTaps {
  const float* src;
  size_t src_step;
  const float* k;
};

// Input columns [*a, *b) whose tap at output column ix * s + off lands inside [0, outw).
void columnRange(int w, int s, int off, int outw, int* a, int* b) {
  const int lo = off >= 0 ? 0 : (s - 1 - off) / s;
  const int last = outw - 1 - off;  // the largest ix * s allowed
  const int hi = last < 0 ? 0 : last / s + 1;
  *a = std::min(lo, w);
  *b = std::max(*a, std::min(w, hi));
}

void addTap(float* __restrict row, const float* __restrict src, float k, int a, int b, int s,
            int off) {
  if (s == 1) {
    for (int ix = a; ix < b; ix++) row[ix + off] += k * src[ix];
    return;
  }
  for (int ix = a; ix < b; ix++) row[size_t(ix) * s + off] += k * src[ix];
}

// Two neighbouring taps at stride 2 (output columns 2 ix + off and 2 ix + off + 1): the two
// rows interleaved, added to the output, or with Set written over it after the bias.
template <bool Set = false>
void addPair(float* __restrict row, const float* s0, const float* s1, float k0, float k1, int a,
             int b, int off, float bias = 0.f) {
  int ix = a;
#if defined(__SSE2__)
  const __m128 v0 = _mm_set1_ps(k0), v1 = _mm_set1_ps(k1), vb = _mm_set1_ps(bias);
  for (; ix + 4 <= b; ix += 4) {
    const __m128 x0 = _mm_mul_ps(_mm_loadu_ps(s0 + ix), v0);
    const __m128 x1 = _mm_mul_ps(_mm_loadu_ps(s1 + ix), v1);
    float* o = row + 2 * ix + off;
    _mm_storeu_ps(o, _mm_add_ps(Set ? vb : _mm_loadu_ps(o), _mm_unpacklo_ps(x0, x1)));
    _mm_storeu_ps(o + 4, _mm_add_ps(Set ? vb : _mm_loadu_ps(o + 4), _mm_unpackhi_ps(x0, x1)));
  }
#endif
  for (; ix < b; ix++) {
    float* o = row + 2 * ix + off;
    o[0] = (Set ? bias : o[0]) + k0 * s0[ix];
    o[1] = (Set ? bias : o[1]) + k1 * s1[ix];
  }
}

// Adds one input row's kernel columns into an output row.
void addRow(float* row, const RowTaps& t, const DeconvGeometry& g) {
  const float one = 1.f;
  auto weight = [&](int kx) { return t.k ? t.k[kx] : one; };
  int kx = 0;
  if (g.sw == 2 && g.dw == 1) {
    // Pairs of taps fill neighbouring columns: the interior of both ranges at once.
    for (; kx + 1 < g.kw; kx += 2) {
      const int off = kx - g.pl;
      int a0, b0, a1, b1;
      columnRange(g.w, 2, off, g.outw, &a0, &b0);
      columnRange(g.w, 2, off + 1, g.outw, &a1, &b1);
      const float* s0 = t.src + t.src_step * kx;
      const float* s1 = s0 + t.src_step;
      const float k0 = weight(kx), k1 = weight(kx + 1);
      const int a = std::max(a0, a1), b = std::max(a, std::min(b0, b1));
      addTap(row, s0, k0, a0, std::min(a, b0), 2, off);
      addTap(row, s1, k1, a1, std::min(a, b1), 2, off + 1);
      addPair(row, s0, s1, k0, k1, a, b, off);
      addTap(row, s0, k0, std::max(b, a0), b0, 2, off);
      addTap(row, s1, k1, std::max(b, a1), b1, 2, off + 1);
    }
  }
  for (; kx < g.kw; kx++) {
    const int off = kx * g.dw - g.pl;
    int a, b;
    columnRange(g.w, g.sw, off, g.outw, &a, &b);
    addTap(row, t.src + t.src_step * kx, weight(kx), a, b, g.sw, off);
  }
}

// Output rows [y0, y1) of output channel oc: the bias, then for every kernel row that meets
// an input row, taps(iy, ky, visit) hands visit each RowTaps to add; then the activation.
template <typename Taps>
void outputRows(float* out, int y0, int y1, float bias, const DeconvGeometry& g,
                const Activation& act, Taps taps) {
  // A 2x2 stride-2 kernel over the whole output (the usual upsampler): every output row has
  // one kernel row, and one input row's pair of taps covers it, so the first one is written
  // over the row with the bias rather than added to it.
  const bool covers = g.kw == 2 && g.sw == 2 && g.dw == 1 && g.pl == 0 && g.outw == 2 * g.w &&
                      g.dh * (g.kh - 1) + 1 <= g.sh;
  for (int oy = y0; oy < y1; oy++) {
    float* row = out + size_t(g.outw) * oy;
    bool fresh = covers;
    if (!fresh) std::fill(row, row + g.outw, bias);
    const int fy = oy + g.pt;
    for (int ky = 0; ky < g.kh; ky++) {
      const int d = fy - ky * g.dh;
      if (d < 0) break;
      if (d % g.sh) continue;
      const int iy = d / g.sh;
      if (iy >= g.h) continue;
      taps(iy, ky, [&](const RowTaps& t) {
        if (!fresh) return addRow(row, t, g);
        fresh = false;
        addPair<true>(row, t.src, t.src + t.src_step, t.k ? t.k[0] : 1.f, t.k ? t.k[1] : 1.f, 0,
                      g.w, 0, bias);
      });
    }
    if (fresh) std::fill(row, row + g.outw, bias);
    act.apply(row, size_t(g.outw));
  }
}

// The product's B: a run of n pixels of consecutive input channels (ics floats apart), in
// column tiles; the last tile, which would read past the run, is copied. Its results go to
// rows of the column buffer (ocs floats apart, each with room for whole tiles).
class PixelRunSource : public TileSource {
 public:
  PixelRunSource(const float* in, size_t ics, size_t n, float* out, size_t ocs)
      : in_(in), ics_(ics), n_(n), out_(out), ocs_(ocs) {}
  int tiles() const override { return int((n_ + kGemmBlock - 1) / kGemmBlock); }
  int width(int tile) const override {
    return int(std::min<size_t>(kGemmBlock, n_ - size_t(tile) * kGemmBlock));
  }
  BView rows(int tile, int g0, int g1, float* buf) const override {
    const size_t j0 = size_t(tile) * kGemmBlock;
    BView v;
    if (j0 + kGemmBlock <= n_) {
      v.base = in_ + ics_ * g0 + j0;
      v.cs = ics_;
      return v;
    }
    const int w = width(tile);
    for (int c = g0; c < g1; c++) {
      const float* s = in_ + ics_ * c + j0;
      float* d = buf + size_t(c - g0) * kGemmBlock;
      std::copy(s, s + w, d);
      std::fill(d + w, d + kGemmBlock, 0.f);
    }
    v.base = buf;
    v.cs = kGemmBlock;
    return v;
  }
  float* direct(int tile, size_t* ld) const override {
    *ld = ocs_;
    return out_ + size_t(tile) * kGemmBlock;
  }
  void store(int tile, int r0, int r1, const float* acc) const override {
    for (int r = r0; r < r1; r++)
      std::copy(acc + size_t(r - r0) * kGemmBlock, acc + size_t(r - r0 + 1) * kGemmBlock,
                out_ + ocs_ * r + size_t(tile) * kGemmBlock);
  }

 private:
  const float* in_;
  size_t ics_, n_;
  float* out_;
  size_t ocs_;
};

#if defined(__x86_64__) && defined(__GNUC__)

// A 2x2 stride-2 kernel over the whole output (the usual upsampler, cut by nothing) is a 1x1
// convolution to four times the outputs followed by a pixel shuffle: its product is computed
// as the pointwise kernel computes it, rows (output * 4 + ky * 2 + kx), and each output's two
// column taps are interleaved in registers and stored with the bias and activation straight
// into the output's two rows, with no product rows written out and read back.
// The first (lo) and last (hi) eight lanes of a and b interleaved: a0 b0 a1 b1 ...
NCNN_AVX512 inline __m512 interleaveLo(__m512 a, __m512 b) {
  return _mm512_permutex2var_ps(
      a, _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0), b);
}
NCNN_AVX512 inline __m512 interleaveHi(__m512 a, __m512 b) {
  return _mm512_permutex2var_ps(
      a, _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8), b);
}

// Two column phases' sums of 16 pixels (t0 the even output columns, t1 the odd), interleaved,
// with bias b and the register activation, stored as 32 output columns at d; of the last
// vector only n pixels (2 n columns) when n < 16.
NCNN_AVX512 inline void storePairs(float* d, __m512 t0, __m512 t1, __m512 b, int n, int act,
                                   __m512 p0, __m512 p1) {
  const __m512 a = activate16(_mm512_add_ps(b, interleaveLo(t0, t1)), act, p0, p1);
  const __m512 e = activate16(_mm512_add_ps(b, interleaveHi(t0, t1)), act, p0, p1);
  if (n >= 16) {
    _mm512_storeu_ps(d, a);
    _mm512_storeu_ps(d + 16, e);
    return;
  }
  const int m = 2 * n;
  _mm512_mask_storeu_ps(d, m >= 16 ? __mmask16(0xffff) : __mmask16((1u << m) - 1u), a);
  if (m > 16) _mm512_mask_storeu_ps(d + 16, __mmask16((1u << (m - 16)) - 1u), e);
}

struct Shuffle2x2 {
  int inch;
  float* out;  // the group's first output channel
  size_t ocs;
  int w, outw;
  const float* bias;  // the group's, or null
  int act;            // register_activation's
  float p0, p1;
};

// Pixels [p, p + 16 V) counted from input row iy's first (the last vector's first n only; no
// vector crosses a row's end) for R rows from row
// r on (R / 4 outputs, their four taps each), of which the first `rows` exist; their weights
// at wt, lanes floats from one input channel to the next. src: the pixels, ics floats from one
// input channel to the next.
template <int V, int R>
NCNN_AVX512 void shuffleBlock(const Shuffle2x2& j, const float* src, size_t ics, const float* wt,
                              int lanes, int r, int rows, int iy, int p, int n) {
  const __mmask16 keep = n >= 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
  __m512 acc[V][R];
#pragma GCC unroll 8
  for (int k = 0; k < R; k++)
    for (int v = 0; v < V; v++) acc[v][k] = _mm512_setzero_ps();
  const float* wk = wt;
  for (int c = 0; c < j.inch; c++, src += ics, wk += lanes) {
    __m512 x[V];
    for (int v = 0; v < V; v++)
      x[v] = v + 1 < V || n >= 16 ? _mm512_loadu_ps(src + 16 * v)
                                  : _mm512_maskz_loadu_ps(keep, src + 16 * v);
#pragma GCC unroll 8
    for (int k = 0; k < R; k++) {
      const __m512 wv = _mm512_set1_ps(wk[k]);
      for (int v = 0; v < V; v++) acc[v][k] = _mm512_fmadd_ps(wv, x[v], acc[v][k]);
    }
  }
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  size_t at[V];  // each vector's first output column in its even output row
  for (int v = 0; v < V; v++) {
    const int q = p + 16 * v, y = q < j.w ? iy : iy + q / j.w, x = q < j.w ? q : q % j.w;
    at[v] = size_t(j.outw) * 2 * y + 2 * x;
  }
  for (int o = 0; o < R / 4 && 4 * o < rows; o++) {
    const int oc = r / 4 + o;
    const __m512 b = j.bias ? _mm512_set1_ps(j.bias[oc]) : _mm512_setzero_ps();
    for (int v = 0; v < V; v++)
      for (int ky = 0; ky < 2; ky++)
        storePairs(j.out + j.ocs * oc + at[v] + size_t(j.outw) * ky, acc[v][4 * o + 2 * ky],
                   acc[v][4 * o + 2 * ky + 1], b, v + 1 < V ? 16 : n, j.act, p0, p1);
  }
}

// Pixels [x0, x1) counted from input row iy's first through every group of rows, read from
// buf (bs floats per channel, pixel x0 first). Blocks cross no row's end when several rows are
// taken at once (rows of whole vectors).
NCNN_AVX512 void shuffleRun(const Shuffle2x2& j, const DirectWeights& w, int iy, int x0, int x1,
                            const float* buf, size_t bs) {
  size_t off = 0;
  for (int r0 = 0; r0 < w.outch;) {
    const int lanes = direct_lanes(w.outch - r0);
    const int count = std::min(lanes, w.outch - r0);
    const float* wt = w.data.data() + off;
    // Blocks of 64 pixels for one output (16 sums, four input vectors and four broadcasts
    // per channel), then the rest of the run in blocks of up to 48 for two outputs.
    int ix = x0;
    for (; ix + 64 <= x1; ix += 64)
      for (int h = 0; h < count; h += 4)
        shuffleBlock<4, 4>(j, buf + (ix - x0), bs, wt + h, lanes, r0 + h, 4, iy, ix, 16);
    for (; ix < x1; ix += 48) {
      const int rest = std::min(48, x1 - ix), n = rest - (rest - 1) / 16 * 16;
      const float* src = buf + (ix - x0);
      for (int h = 0; h < count; h += 8) {
        const int rows = std::min(8, count - h);
        if (rest > 32)
          shuffleBlock<3, 8>(j, src, bs, wt + h, lanes, r0 + h, rows, iy, ix, n);
        else if (rest > 16)
          shuffleBlock<2, 8>(j, src, bs, wt + h, lanes, r0 + h, rows, iy, ix, n);
        else
          shuffleBlock<1, 8>(j, src, bs, wt + h, lanes, r0 + h, rows, iy, ix, n);
      }
    }
    off += size_t(lanes) * w.inch;
    r0 += lanes;
  }
}

// Whether the whole output is one 2x2 stride-2 kernel's, cut by nothing.
bool shuffles(const DeconvGeometry& geo) {
  return geo.kw == 2 && geo.kh == 2 && geo.sw == 2 && geo.sh == 2 && geo.dw == 1 && geo.dh == 1 &&
         geo.pl == 0 && geo.pt == 0 && geo.outw == 2 * geo.w && geo.outh == 2 * geo.h;
}

// The layer through shuffleRun, for every group (g of them) of the product's weights.
void shuffleLayer(const Mat& bottom, Mat& top, const DeconvGeometry& geo, int g,
                  const DeconvWeights& wt, const float* b, const Activation& act,
                  const Option& opt) {
  const int icg = bottom.c / g, ocg = top.c / g;
  // Runs of pixels whose inputs stay in the first-level cache while every group of rows reads
  // them (yet no narrower than a block of 64): parts of a row, or whole rows together where
  // they are narrower (and of whole vectors).
  const int run = std::max(64, std::min(1024, 8192 / icg / 16 * 16));
  const int band = geo.w % 16 == 0 && geo.w <= run ? run / geo.w : 1;
  const int reg = register_activation(act);
  parallel_for((geo.h + band - 1) / band * g, opt, [&](int item) {
    const int gi = item % g, iy = item / g * band, iy1 = std::min(geo.h, iy + band);
    std::vector<float> buf(size_t(run) * icg);
    const int end = band > 1 ? (iy1 - iy) * geo.w : geo.w;  // pixels from row iy's first
    for (int x0 = 0; x0 < end; x0 += run) {
      const int x1 = std::min(end, x0 + run);
      // The run's pixels copied together (whole vectors per channel): the channels of a
      // picture lie a power of two apart often enough to share their cache sets, which evicts
      // them while the outputs are summed.
      const size_t bs = size_t(x1 - x0 + 15) / 16 * 16;
      for (int c = 0; c < icg; c++) {
        const float* s =
            static_cast<const float*>(bottom.channel(gi * icg + c)) + size_t(geo.w) * iy + x0;
        std::copy(s, s + (x1 - x0), buf.data() + bs * c);
      }
      const Shuffle2x2 j = {icg,      top.channel(gi * ocg),      top.cstep, geo.w,
                            geo.outw, b ? b + gi * ocg : nullptr, reg,       act.p0,
                            act.p1};
      shuffleRun(j, wt.direct[gi], iy, x0, x1, buf.data(), bs);
      if (reg == 0 && act.type != 0)  // rows 2 iy on, run by run: its output columns of each
        for (int oc = 0; oc < ocg; oc++)
          for (int ky = 0; ky < 2; ky++)
            for (int y = iy + x0 / geo.w; y <= iy + (x1 - 1) / geo.w; y++) {
              const int a = std::max(x0 - (y - iy) * geo.w, 0);
              const int e = std::min(x1 - (y - iy) * geo.w, geo.w);
              act.apply(j.out + j.ocs * oc + size_t(geo.outw) * (2 * y + ky) + 2 * a,
                        size_t(2 * (e - a)));
            }
    }
  });
}

// A 4x4 stride-2 kernel padded by 1 (the usual upsampler) by the output's four phases: output
// row 2i takes input rows i (kernel row 1) and i - 1 (row 3), row 2i + 1 rows i + 1 (0) and i
// (2); within a row, column 2j takes input columns j (kernel column 1) and j - 1 (3), column
// 2j + 1 columns j + 1 (0) and j (2). Each output row is then a sum over two input rows and
// three shifts of them, its two column phases interleaved in registers as the 2x2 path does,
// with no product rows written out and read back.
struct Phase4x4 {
  const float* rows;  // the packed input rows i - 1, i, i + 1: [row][input][rs], zero-padded
  size_t rs;          // floats from one input channel's row to the next; column j at j + 1
  int inch;
  const float* wt;  // the group's quads
  float* out;       // the group's first output channel
  size_t ocs;
  int outw, outch;    // the group's outputs
  const float* bias;  // the group's, or null
  int act;            // register_activation's
  float p0, p1;
};

// Output row 2i + py, columns 2j for j in [j0, j0 + 16 V) (the last vector's first n only)
// relative to the packed run that starts at input column x0, for the four outputs from q * 4.
template <int V>
NCNN_AVX512 void phaseBlock(const Phase4x4& j, int py, int q, int iy, int x0, int j0, int n) {
  __m512 acc[2][4][V];
#pragma GCC unroll 4
  for (int o = 0; o < 4; o++)
    for (int v = 0; v < V; v++) acc[0][o][v] = acc[1][o][v] = _mm512_setzero_ps();
  const size_t plane = size_t(j.inch) * j.rs;
  for (int t = 0; t < 2; t++) {
    // py 0: rows i (ky 1) and i - 1 (ky 3); py 1: rows i + 1 (ky 0) and i (ky 2).
    const int ky = py ? 2 * t : 1 + 2 * t;
    const int r = py ? 2 - t : 1 - t;
    const float* src = j.rows + plane * r + (j0 - x0) + 1;
    const float* wk = j.wt + (size_t(q) * 4 + ky) * j.inch * 16;
    for (int c = 0; c < j.inch; c++, src += j.rs, wk += 16) {
      __m512 xm[V], x0v[V], xp[V];
      for (int v = 0; v < V; v++) {
        xm[v] = _mm512_loadu_ps(src + 16 * v - 1);
        x0v[v] = _mm512_loadu_ps(src + 16 * v);
        xp[v] = _mm512_loadu_ps(src + 16 * v + 1);
      }
#pragma GCC unroll 4
      for (int o = 0; o < 4; o++) {
        const __m512 w0 = _mm512_set1_ps(wk[o]), w1 = _mm512_set1_ps(wk[4 + o]);
        const __m512 w2 = _mm512_set1_ps(wk[8 + o]), w3 = _mm512_set1_ps(wk[12 + o]);
        for (int v = 0; v < V; v++) {
          acc[0][o][v] = _mm512_fmadd_ps(w1, x0v[v], acc[0][o][v]);
          acc[0][o][v] = _mm512_fmadd_ps(w3, xm[v], acc[0][o][v]);
          acc[1][o][v] = _mm512_fmadd_ps(w0, xp[v], acc[1][o][v]);
          acc[1][o][v] = _mm512_fmadd_ps(w2, x0v[v], acc[1][o][v]);
        }
      }
    }
  }
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  for (int o = 0; o < 4 && q * 4 + o < j.outch; o++) {
    const int oc = q * 4 + o;
    const __m512 b = j.bias ? _mm512_set1_ps(j.bias[oc]) : _mm512_setzero_ps();
    float* row = j.out + j.ocs * oc + size_t(j.outw) * (2 * iy + py) + 2 * j0;
    for (int v = 0; v < V; v++)
      storePairs(row + 32 * v, acc[0][o][v], acc[1][o][v], b, v + 1 < V ? 16 : n, j.act, p0, p1);
  }
}

// Whether the whole output is a 4x4 stride-2 kernel's padded by 1 on every side.
bool phases4x4(const DeconvGeometry& geo) {
  return geo.kw == 4 && geo.kh == 4 && geo.sw == 2 && geo.sh == 2 && geo.dw == 1 && geo.dh == 1 &&
         geo.pl == 1 && geo.pt == 1 && geo.outw == 2 * geo.w && geo.outh == 2 * geo.h;
}

// The layer through phaseBlock: per input row and run of its columns, rows i - 1 to i + 1
// packed with a zero column on each side (and zero rows past the input's edges), then both
// output rows of every four outputs.
void phaseLayer(const Mat& bottom, Mat& top, const DeconvGeometry& geo, int g,
                const DeconvWeights& wt, const float* b, const Activation& act, const Option& opt) {
  const int icg = bottom.c / g, ocg = top.c / g;
  const int run = std::max(32, std::min(1024, 8192 / icg / 32 * 32));
  const size_t rs = size_t(std::min(run, geo.w) + 31) / 32 * 32 + 32;
  const int reg = register_activation(act);
  parallel_for(geo.h * g, opt, [&](int item) {
    const int gi = item % g, iy = item / g;
    std::vector<float> buf(3 * rs * icg);
    for (int x0 = 0; x0 < geo.w; x0 += run) {
      const int x1 = std::min(geo.w, x0 + run);
      std::fill(buf.begin(), buf.end(), 0.f);
      for (int r = 0; r < 3; r++) {
        const int y = iy - 1 + r;
        if (y < 0 || y >= geo.h) continue;
        for (int c = 0; c < icg; c++) {
          const float* s =
              static_cast<const float*>(bottom.channel(gi * icg + c)) + size_t(geo.w) * y;
          const int a = std::max(0, x0 - 1), e = std::min(geo.w, x1 + 1);
          std::copy(s + a, s + e, buf.data() + (size_t(r) * icg + c) * rs + (a - x0 + 1));
        }
      }
      const Phase4x4 j = {
          buf.data(), rs,       icg, wt.quads[gi].data(),        top.channel(gi * ocg),
          top.cstep,  geo.outw, ocg, b ? b + gi * ocg : nullptr, reg,
          act.p0,     act.p1};
      for (int q = 0; q * 4 < ocg; q++)
        for (int py = 0; py < 2; py++) {
          int j0 = x0;
          for (; j0 + 32 <= x1; j0 += 32) phaseBlock<2>(j, py, q, iy, x0, j0, 16);
          if (j0 < x1) {
            const int rest = x1 - j0, n = rest - (rest - 1) / 16 * 16;
            if (rest > 16)
              phaseBlock<2>(j, py, q, iy, x0, j0, n);
            else
              phaseBlock<1>(j, py, q, iy, x0, j0, n);
          }
        }
      if (reg == 0 && act.type != 0)
        for (int oc = 0; oc < ocg; oc++)
          for (int py = 0; py < 2; py++)
            act.apply(j.out + j.ocs * oc + size_t(geo.outw) * (2 * iy + py) + 2 * x0,
                      size_t(2 * (x1 - x0)));
    }
  });
}

#endif

// Input rows [*a, *b) that feed output rows [y0, y1).
void inputRows(int y0, int y1, const DeconvGeometry& g, int* a, int* b) {
  const int keh = g.dh * (g.kh - 1) + 1;
  const int first = y0 + g.pt - (keh - 1);  // the lowest full-result row a tap may start from
  *a = first <= 0 ? 0 : std::min(g.h, (first + g.sh - 1) / g.sh);
  *b = std::max(*a, std::min(g.h, (y1 - 1 + g.pt) / g.sh + 1));
}

}  // namespace

bool deconv_uses_product(int inputs_per_group) { return inputs_per_group >= kProductInputs; }

int prepare_deconv(const DeconvParams& dp, const Mat& weight, DeconvWeights* out) {
  const ConvParams& p = dp.conv;
  const size_t taps = size_t(p.kernel_w) * p.kernel_h;
  const size_t per_input = taps * p.num_output;  // weights per input channel of a group
  if (p.num_output % p.group || size_t(p.weight_data_size) % per_input) return -1;
  out->raw = weight;
  const int icg = int(size_t(p.weight_data_size) / per_input);
  const int ocg = p.num_output / p.group;
  out->packed.clear();
  out->direct.clear();
  if (!deconv_uses_product(icg)) return 0;
  const int rows = int(ocg * taps);
  std::vector<float> a(size_t(rows) * icg);
  out->packed.resize(p.group);
  out->direct.resize(p.group);
  const float* w = weight;
  for (int gi = 0; gi < p.group; gi++) {
    for (int o = 0; o < ocg; o++)
      for (int ic = 0; ic < icg; ic++)
        for (size_t t = 0; t < taps; t++)
          a[(o * taps + t) * icg + ic] = w[((size_t(gi) * ocg + o) * icg + ic) * taps + t];
    pack_a(a.data(), rows, icg, &out->packed[gi]);
    pack_direct(a.data(), rows, icg, 1, &out->direct[gi]);
  }
  out->quads.clear();
  if (p.kernel_w == 4 && p.kernel_h == 4 && p.stride_w == 2 && p.stride_h == 2) {
    const int quads = (ocg + 3) / 4;
    out->quads.assign(p.group, std::vector<float>(size_t(quads) * 4 * icg * 16, 0.f));
    for (int gi = 0; gi < p.group; gi++)
      for (int o = 0; o < ocg; o++)
        for (int ky = 0; ky < 4; ky++)
          for (int ic = 0; ic < icg; ic++)
            for (int kx = 0; kx < 4; kx++)
              out->quads[gi][(((size_t(o / 4) * 4 + ky) * icg + ic) * 4 + kx) * 4 + o % 4] =
                  w[((size_t(gi) * ocg + o) * icg + ic) * taps + ky * 4 + kx];
  }
  return 0;
}

int deconvolution(const Mat& bottom, Mat& top, const DeconvParams& dp, const DeconvWeights& wt,
                  const Mat& bias, const Option& opt) {
  const ConvParams& p = dp.conv;
  if (bottom.dims != 3 || bottom.empty() || bottom.elemsize != 4 || wt.raw.empty()) return -1;
  const int inch = bottom.c, g = p.group;
  const int kk = p.kernel_w * p.kernel_h;
  if (inch % g) return -1;
  const int icg = inch / g, ocg = p.num_output / g;
  if (size_t(p.weight_data_size) != size_t(kk) * icg * p.num_output) return -1;
  DeconvGeometry geo;
  geo.w = bottom.w, geo.h = bottom.h;
  geo.kw = p.kernel_w, geo.kh = p.kernel_h;
  geo.sw = p.stride_w, geo.sh = p.stride_h;
  geo.dw = p.dilation_w, geo.dh = p.dilation_h;
  const long long kew = (long long)geo.dw * (geo.kw - 1) + 1;
  const long long keh = (long long)geo.dh * (geo.kh - 1) + 1;
  const long long fullw = (long long)(geo.w - 1) * geo.sw + kew + dp.output_pad_right;
  const long long fullh = (long long)(geo.h - 1) * geo.sh + keh + dp.output_pad_bottom;
  if (fullw > INT_MAX / 2 || fullh > INT_MAX / 2) return -1;
  // Cut the padding (or to the requested output size, centred as "same" modes place it).
  long long pl = p.pad_left, pr = p.pad_right, pt = p.pad_top, pb = p.pad_bottom;
  if (dp.output_w > 0 && dp.output_h > 0) {
    const long long wcut = fullw - dp.output_w, hcut = fullh - dp.output_h;
    if (wcut < 0 || hcut < 0) return -1;
    const bool lower = p.pad_left == -234;
    pl = lower ? wcut - wcut / 2 : wcut / 2;
    pr = wcut - pl;
    pt = lower ? hcut - hcut / 2 : hcut / 2;
    pb = hcut - pt;
  } else if (pl < 0) {
    pl = pr = pt = pb = 0;
  }
  const long long outw = fullw - pl - pr, outh = fullh - pt - pb;
  if (outw <= 0 || outh <= 0) return -1;
  // Stride, dilation and output padding from the file set the output's size.
  if (!output_within_bound(double(outw), double(outh), p.num_output)) return -1;
  geo.outw = int(outw), geo.outh = int(outh), geo.pl = int(pl), geo.pt = int(pt);
  top.create(geo.outw, geo.outh, p.num_output, 4u, opt.blob_allocator);
  if (top.empty()) return -100;
  const float* b = bias.empty() ? nullptr : static_cast<const float*>(bias);
  const Activation& act = p.activation;

#if defined(__x86_64__) && defined(__GNUC__)
  if (wt.packed.size() == size_t(g) && conv1x1_available() && shuffles(geo)) {
    shuffleLayer(bottom, top, geo, g, wt, b, act, opt);
    return 0;
  }
  if (wt.quads.size() == size_t(g) && conv1x1_available() && phases4x4(geo)) {
    phaseLayer(bottom, top, geo, g, wt, b, act, opt);
    return 0;
  }
#endif

  if (wt.packed.size() != size_t(g)) {
    // Few inputs per group: each input row's taps go straight into the output rows.
    const float* w = wt.raw;
    parallel_for(p.num_output, opt, [&](int oc) {
      const int gi = oc / ocg;
      outputRows(
          top.channel(oc), 0, geo.outh, b ? b[oc] : 0.f, geo, act, [&](int iy, int ky, auto visit) {
            for (int ic = 0; ic < icg; ic++) {
              const float* src =
                  static_cast<const float*>(bottom.channel(gi * icg + ic)) + size_t(geo.w) * iy;
              visit(RowTaps{src, 0, w + (size_t(oc) * icg + ic) * kk + ky * geo.kw});
            }
          });
    });
    return 0;
  }

  // The product in bands of output rows, so that each band's rows (about 1 MB) are still in
  // cache when they are added into the output.
  const size_t row_floats = size_t(p.num_output) * kk * geo.w;  // one input row's products
  const int band_in = int(std::max<size_t>(1, (size_t(1) << 18) / row_floats));
  const int band =
      int(std::max<long long>(1, std::min<long long>(geo.outh, (long long)band_in * geo.sh)));
  int most = 0;
  for (int y0 = 0; y0 < geo.outh; y0 += band) {
    int a, e;
    inputRows(y0, std::min(geo.outh, y0 + band), geo, &a, &e);
    most = std::max(most, e - a);
  }
  const size_t cs = (size_t(most) * geo.w + kGemmBlock - 1) / kGemmBlock * kGemmBlock;
  Mat col;
  if (most > 0) {
    if (cs > size_t(INT_MAX)) return -100;
    col.create(int(cs), 1, p.num_output * kk, 4u, opt.workspace_allocator);
    if (col.empty()) return -100;
  }
  const bool pointwise_kernel = conv1x1_available();
  const int rows = ocg * kk;
  for (int y0 = 0; y0 < geo.outh; y0 += band) {
    const int y1 = std::min(geo.outh, y0 + band);
    int iy0, iy1;
    inputRows(y0, y1, geo, &iy0, &iy1);
    const size_t n = size_t(iy1 - iy0) * geo.w;
    for (int gi = 0; gi < g && n > 0; gi++) {
      const float* in = static_cast<const float*>(bottom.channel(gi * icg)) + size_t(iy0) * geo.w;
      float* out = col.channel(gi * rows);
      if (pointwise_kernel)
        pointwise(in, bottom.cstep, n, wt.direct[gi], nullptr, Activation(), out, col.cstep, opt);
      else
        gemm_tiles(wt.packed[gi], icg, 1, PixelRunSource(in, bottom.cstep, n, out, col.cstep),
                   nullptr, Activation(), opt, 128);
    }
    parallel_for(p.num_output, opt, [&](int oc) {
      outputRows(
          top.channel(oc), y0, y1, b ? b[oc] : 0.f, geo, act, [&](int iy, int ky, auto visit) {
            const float* src = static_cast<const float*>(col.channel(oc * kk + ky * geo.kw)) +
                               size_t(iy - iy0) * geo.w;
            visit(RowTaps{src, col.cstep, nullptr});
          });
    });
  }
  return 0;
}

}  // namespace ncnn
