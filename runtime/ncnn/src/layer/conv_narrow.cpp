#include "conv_narrow.h"

#include "gemm.h"

namespace ncnn {

bool conv_narrow_fits(const ConvParams& p) {
  return p.stride_w == 1 && p.stride_h == 1 && p.dilation_w == 1 && p.dilation_h == 1 &&
         p.group == 1 && p.kernel_w <= 7 && p.kernel_h <= 7 && p.kernel_w * p.kernel_h > 1;
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

struct Job {
  const float* in;  // padded planes, pw floats per row, ics floats apart
  size_t ics;
  int pw, inch, kw, kh;
  int outw, outh;
  int h, pt;  // the picture's rows and the padding above it
  bool skip;  // kernel rows outside the picture may be skipped
  int act;    // register_activation's
  float p0, p1;
};

// The 16 lanes for kernel tap (ky, kx) of the output rows y0 .. y0 + 16 / outw - 1: row r of
// them is the padded row y0 + r + ky from column kx on.
template <int R>
NCNN_AVX512 inline __m512 gather(const float* plane, int pw, int row, int kx) {
  const float* s = plane + size_t(pw) * row + kx;
  if constexpr (R == 1) {
    return _mm512_loadu_ps(s);
  } else {
    // Each row's lanes by a masked load placed so that it lands on them (the lanes masked off
    // are not read).
    const int n = 16 / R;
    __m512 v = _mm512_maskz_loadu_ps(__mmask16((1u << n) - 1u), s);
#pragma GCC unroll 4
    for (int r = 1; r < R; r++)
      v = _mm512_mask_loadu_ps(v, __mmask16(((1u << n) - 1u) << (n * r)),
                               s + ptrdiff_t(pw) * r - n * r);
    return v;
  }
}

// One vector of output rows (from y0) for L outputs.
template <int L, int R>
NCNN_AVX512 void outputRows(const Job& j, const DirectGroup& g, int y0) {
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  const int ylast = std::min(j.outh, y0 + R) - 1;
  // Kernel rows that meet the picture for some of the rows: input row y + ky - pt in [0, h).
  const int ky0 = j.skip ? std::max(0, j.pt - ylast) : 0;
  const int ky1 = j.skip ? std::min(j.kh, j.h + j.pt - y0) : j.kh;
  __m512 acc[L];
  init16<L>(g, acc);
  for (int c = 0; c < j.inch; c++) {
    const float* plane = j.in + j.ics * c;
    for (int ky = ky0; ky < ky1; ky++) {
      const float* wk = g.wt + (size_t(c) * j.kh + ky) * j.kw * L;
      for (int kx = 0; kx < j.kw; kx++, wk += L) {
        const __m512 x = gather<R>(plane, j.pw, y0 + ky, kx);
#pragma GCC unroll 16
        for (int k = 0; k < L; k++) acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[k]), x, acc[k]);
      }
    }
  }
  store16<L>(g, acc, size_t(y0) * j.outw, (ylast - y0 + 1) * j.outw, j.act, p0, p1);
}

template <int L>
NCNN_AVX512 void runRows(const Job& j, const DirectGroup& g, int y0) {
  const int r = 16 / j.outw;
  if (r == 1) return outputRows<L, 1>(j, g, y0);
  if (r == 2) return outputRows<L, 2>(j, g, y0);
  outputRows<L, 4>(j, g, y0);
}

// At most 8 outputs, at any width. The padded planes are read as one flat grid of pw floats
// per row, where tap (ky, kx) is the fixed offset ky * pw + kx from an output's flat index;
// P vectors of 16 consecutive flat outputs for each of the C outputs stay in registers. The
// flat outputs past each row's last column are computed into dst too and dropped by the
// caller. dst: C runs of 16 * P floats.
template <int C, int P>
NCNN_AVX512 void flatBlock(const Job& j, const DirectGroup& g, size_t f0, float* dst) {
  __m512 acc[C][P];
#pragma GCC unroll 8
  for (int k = 0; k < C; k++)
#pragma GCC unroll 8
    for (int v = 0; v < P; v++)
      acc[k][v] = g.bias ? _mm512_set1_ps(g.bias[k]) : _mm512_setzero_ps();
  const int taps = j.kw * j.kh;
  for (int c = 0; c < j.inch; c++) {
    const float* base = j.in + j.ics * c + f0;
    const float* wk = g.wt + size_t(c) * taps * g.lanes;
    for (int ky = 0; ky < j.kh; ky++) {
      const float* row = base + size_t(j.pw) * ky;
      for (int kx = 0; kx < j.kw; kx++, wk += g.lanes) {
        __m512 x[P];
#pragma GCC unroll 8
        for (int v = 0; v < P; v++) x[v] = _mm512_loadu_ps(row + kx + 16 * v);
#pragma GCC unroll 8
        for (int k = 0; k < C; k++) {
          const __m512 wv = _mm512_set1_ps(wk[k]);
#pragma GCC unroll 8
          for (int v = 0; v < P; v++) acc[k][v] = _mm512_fmadd_ps(wv, x[v], acc[k][v]);
        }
      }
    }
  }
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
#pragma GCC unroll 8
  for (int k = 0; k < C; k++)
#pragma GCC unroll 8
    for (int v = 0; v < P; v++)
      _mm512_storeu_ps(dst + 16 * (P * k + v), activate16(acc[k][v], j.act, p0, p1));
}

// Vectors of flat outputs per block for C outputs: 16 accumulators, or 8 for one output.
// (Three vectors for 8 outputs were faster on 40 x 40 pixels, slower on 10 x 10.)
constexpr int flatVectors(int c) { return c <= 2 ? 8 : c <= 4 ? 4 : 2; }

template <int C>
NCNN_AVX512 void runFlat(const Job& j, const DirectGroup& g, size_t f0, float* dst) {
  flatBlock<C, flatVectors(C)>(j, g, f0, dst);
}

using FlatRun = void (*)(const Job&, const DirectGroup&, size_t, float*);

FlatRun flatRun(int count) {
  static const FlatRun runs[8] = {runFlat<1>, runFlat<2>, runFlat<3>, runFlat<4>,
                                  runFlat<5>, runFlat<6>, runFlat<7>, runFlat<8>};
  return runs[count - 1];
}

// Few outputs of a picture padded to its own size, straight from the input: no padded copy,
// the taps outside the picture masked off (zero padding, finite weights). Each output row is
// P vectors of 16 columns (from x0); R rows run at once, so each input row loaded for a kernel
// column serves every kernel row that meets it (with 2 outputs, 4 rows: four multiply-adds a
// load instead of two).
struct SameJob {
  const float* in;  // the input planes, w floats per row, ics floats apart
  size_t ics;
  int w, h, inch, kw, kh, pl, pt;
  int act;
  float p0, p1;
};

// Output rows per band for C outputs and P vectors a row: 24 accumulators at most.
constexpr int sameRows(int c, int p) { return 24 / (c * p) > 8 ? 8 : 24 / (c * p); }

// Output rows y0 .. y1 - 1 (at most R), columns from x0.
template <int C, int P>
NCNN_AVX512 void sameBand(const SameJob& j, const DirectGroup& g, int y0, int y1, int x0) {
  constexpr int R = sameRows(C, P);
  const int rows = std::min(R, y1 - y0);
  // Columns x0 + 16 v + lane read column x + kx - pl of the input: inside it, or masked off.
  __mmask16 cols[7][P];
  for (int kx = 0; kx < j.kw; kx++)
#pragma GCC unroll 4
    for (int v = 0; v < P; v++) {
      const int x = x0 + 16 * v - j.pl + kx;  // the input column of lane 0
      cols[kx][v] = lanes_inside(x, j.w);
    }
  __m512 acc[R][C][P];
#pragma GCC unroll 8
  for (int r = 0; r < R; r++)
#pragma GCC unroll 8
    for (int k = 0; k < C; k++)
#pragma GCC unroll 4
      for (int v = 0; v < P; v++)
        acc[r][k][v] = g.bias ? _mm512_set1_ps(g.bias[k]) : _mm512_setzero_ps();
  const int taps = j.kw * j.kh;
  // Input rows y0 - pt .. y0 + rows - 1 + kh - 1 - pt, those inside the picture.
  const int i0 = std::max(0, j.pt - y0), i1 = std::min(rows + j.kh - 1, j.h + j.pt - y0);
  for (int c = 0; c < j.inch; c++) {
    const float* plane = j.in + j.ics * c;
    const float* wc = g.wt + size_t(c) * taps * g.lanes;
    for (int i = i0; i < i1; i++) {
      const float* row = plane + size_t(j.w) * (y0 + i - j.pt) + x0 - j.pl;
      for (int kx = 0; kx < j.kw; kx++) {
        // Output row r takes these columns of input row i through kernel row i - r.
        __m512 x[P];
#pragma GCC unroll 4
        for (int v = 0; v < P; v++) x[v] = _mm512_maskz_loadu_ps(cols[kx][v], row + kx + 16 * v);
#pragma GCC unroll 8
        for (int r = 0; r < R; r++) {
          const int ky = i - r;
          if (ky < 0 || ky >= j.kh || r >= rows) continue;
          const float* wk = wc + size_t(ky * j.kw + kx) * g.lanes;
#pragma GCC unroll 8
          for (int k = 0; k < C; k++) {
            const __m512 wv = _mm512_set1_ps(wk[k]);
#pragma GCC unroll 4
            for (int v = 0; v < P; v++) acc[r][k][v] = _mm512_fmadd_ps(wv, x[v], acc[r][k][v]);
          }
        }
      }
    }
  }
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
#pragma GCC unroll 8
  for (int r = 0; r < R; r++) {
    if (r >= rows) break;
#pragma GCC unroll 8
    for (int k = 0; k < C; k++) {
      float* o = g.out + g.ocs * k + size_t(j.w) * (y0 + r) + x0;
#pragma GCC unroll 4
      for (int v = 0; v < P; v++)
        _mm512_mask_storeu_ps(o + 16 * v, lanes_first(j.w - x0 - 16 * v),
                              activate16(acc[r][k][v], j.act, p0, p1));
    }
  }
}

using SameRun = void (*)(const SameJob&, const DirectGroup&, int, int, int);

template <int C>
SameRun sameRunOf(int p) {
  return p == 1 ? sameBand<C, 1> : p == 2 ? sameBand<C, 2> : sameBand<C, 3>;
}

SameRun sameRun(int count, int p) {
  using Pick = SameRun (*)(int);
  static const Pick picks[4] = {sameRunOf<1>, sameRunOf<2>, sameRunOf<3>, sameRunOf<4>};
  return picks[count - 1](p);
}
}  // namespace

bool conv_narrow_available() { return simd_level() >= 2; }

void conv_narrow(const ConvGeometry& g, const ConvParams& p, const DirectWeights& w,
                 const float* bias, bool weights_finite, Mat& top, const Option& opt) {
  const Mat& in = g.in;
  const Activation& act = p.activation;
  if (conv_narrow_same(g.outw, in.c, p.num_output) && g.outw == in.w && g.outh == in.h &&
      weights_finite && p.pad_value == 0.f) {
    SameJob j{static_cast<const float*>(in.data),
              in.cstep,
              in.w,
              in.h,
              in.c,
              p.kernel_w,
              p.kernel_h,
              g.pl,
              g.pt,
              register_activation(act),
              act.p0,
              act.p1};
    const DirectGroup dg = direct_groups(w, p.kernel_w * p.kernel_h, bias,
                                         static_cast<float*>(top.data), top.cstep)[0];
    // Column chunks of up to 3 vectors, the last one narrower.
    const int vectors = (in.w + 15) / 16, chunks = (vectors + 2) / 3;
    const int p_last = vectors - 3 * (chunks - 1);
    // Bands of the fewest rows any chunk takes at once, so that each chunk covers a band in one.
    const int band =
        std::min(sameRows(dg.count, chunks > 1 ? 3 : p_last), sameRows(dg.count, p_last));
    const int bands = (in.h + band - 1) / band;
    parallel_for(bands * chunks, opt, [&](int job) {
      const int y0 = job / chunks * band, ch = job % chunks;
      const int pv = ch == chunks - 1 ? p_last : 3;
      const SameRun run = sameRun(dg.count, pv);
      const int y1 = std::min(in.h, y0 + band);
      run(j, dg, y0, y1, 48 * ch);
      if (j.act == 0 && act.type != 0)
        for (int k = 0; k < dg.count; k++)
          for (int y = y0; y < y1; y++) {
            float* o = dg.out + dg.ocs * k + size_t(in.w) * y + 48 * ch;
            act.apply(o, size_t(std::min(48, in.w - 48 * ch)));
          }
    });
    return;
  }
  const bool flat = conv_narrow_flat(g.outw, p.num_output);
  const int rows = flat ? 1 : 16 / g.outw;  // output rows per vector
  const int pw = in.w + g.pl + g.pr;
  // The padded planes, with room below for the rows a last, partial vector reads, or for the
  // columns past the last flat output that the last block reads.
  int ph = in.h + g.pt + g.pb + rows - 1;
  // Flat: the outputs' flat indices, in blocks of flatBlock's size.
  const size_t flat_n = size_t(g.outh - 1) * pw + g.outw;
  if (flat) {
    // The widest block is the one of the fewest outputs run at once (over 8, the rest past 8).
    const int fewest = p.num_output > 8 ? p.num_output - 8 : p.num_output;
    const size_t block = 16 * size_t(flatVectors(fewest));
    const size_t reach =
        (flat_n + block - 1) / block * block + size_t(p.kernel_h - 1) * pw + size_t(p.kernel_w - 1);
    ph = std::max(ph, int((reach + pw - 1) / pw));
  }
  Mat padded;
  padded.create(pw * ph, 1, in.c, 4u, opt.workspace_allocator);
  if (padded.empty()) throw std::bad_alloc();
  parallel_for(in.c, opt, [&](int c) {
    const float* s = static_cast<const float*>(in.data) + in.cstep * c;
    float* d = static_cast<float*>(padded.data) + padded.cstep * c;
    for (int y = 0; y < ph; y++, d += pw) {
      const int iy = y - g.pt;
      if (iy < 0 || iy >= in.h) {
        std::fill(d, d + pw, p.pad_value);
        continue;
      }
      std::fill(d, d + g.pl, p.pad_value);
      std::copy(s + size_t(in.w) * iy, s + size_t(in.w) * (iy + 1), d + g.pl);
      std::fill(d + g.pl + in.w, d + pw, p.pad_value);
    }
  });
  Job j;
  j.in = static_cast<const float*>(padded.data);
  j.ics = padded.cstep;
  j.pw = pw;
  j.inch = in.c;
  j.kw = p.kernel_w;
  j.kh = p.kernel_h;
  j.outw = g.outw;
  j.outh = g.outh;
  j.h = in.h;
  j.pt = g.pt;
  j.skip = weights_finite && p.pad_value == 0.f;
  j.act = register_activation(act);
  j.p0 = act.p0;
  j.p1 = act.p1;
  const std::vector<DirectGroup> groups =
      direct_groups(w, p.kernel_w * p.kernel_h, bias, static_cast<float*>(top.data), top.cstep);
  if (flat) {
    // Up to 16 outputs: a group of 16 runs as two of 8, each its own flat runs over the same
    // padded rows (the broadcast weights, 16 lanes apart, serve two vectors each).
    std::vector<DirectGroup> parts;
    for (const DirectGroup& dg : groups)
      for (int h = 0; h < dg.count; h += 8) {
        DirectGroup part = dg;
        part.wt += h;
        part.bias = dg.bias ? dg.bias + h : nullptr;
        part.out += dg.ocs * size_t(h);
        part.count = std::min(8, dg.count - h);
        parts.push_back(part);
      }
    const size_t outw = size_t(g.outw);
    for (const DirectGroup& dg : parts) {
      const size_t block = 16 * size_t(flatVectors(dg.count));
      const FlatRun run = flatRun(dg.count);
      parallel_for(int((flat_n + block - 1) / block), opt, [&](int b) {
        alignas(64) float dst[8 * 32];  // C * 16 * P of flatBlock
        const size_t f0 = size_t(b) * block, f1 = std::min(f0 + block, flat_n);
        run(j, dg, f0, dst);
        // The block's part of each row it crosses, up to the output width.
        for (size_t f = f0; f < f1;) {
          const size_t y = f / pw, x = f - y * pw, next = std::min(f1, (y + 1) * pw);
          if (x < outw) {
            const size_t n = std::min(outw, next - y * pw) - x;
            for (int k = 0; k < dg.count; k++) {
              float* o = dg.out + dg.ocs * k + y * outw + x;
              const float* src = dst + block * k + (f - f0);
              std::copy(src, src + n, o);
              if (j.act == 0 && act.type != 0) act.apply(o, n);
            }
          }
          f = next;
        }
      });
    }
    return;
  }
  const int vectors = (g.outh + rows - 1) / rows;
  // A group's weights serve all its vectors one after another, from the second-level cache.
  parallel_for(int(groups.size()) * vectors, opt, [&](int job) {
    const DirectGroup& dg = groups[job / vectors];
    const int y0 = job % vectors * rows;
    if (dg.lanes == 16)
      runRows<16>(j, dg, y0);
    else
      runRows<8>(j, dg, y0);
    if (j.act == 0 && act.type != 0) {
      const int n = (std::min(g.outh, y0 + rows) - y0) * g.outw;
      for (int k = 0; k < dg.count; k++) act.apply(dg.out + dg.ocs * k + size_t(y0) * g.outw, n);
    }
  });
}

#else

bool conv_narrow_available() { return false; }

void conv_narrow(const ConvGeometry&, const ConvParams&, const DirectWeights&, const float*, bool,
                 Mat&, const Option&) {}

#endif

}  // namespace ncnn
