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

}  // namespace

bool conv_narrow_available() { return simd_level() >= 2; }

void conv_narrow(const ConvGeometry& g, const ConvParams& p, const DirectWeights& w,
                 const float* bias, bool weights_finite, Mat& top, const Option& opt) {
  const Mat& in = g.in;
  const int rows = 16 / g.outw;  // output rows per vector
  const int pw = in.w + g.pl + g.pr;
  // The padded planes, with room below for the rows a last, partial vector reads.
  const int ph = in.h + g.pt + g.pb + rows - 1;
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
  const Activation& act = p.activation;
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
