#include "conv1x1.h"

#include "gemm.h"

namespace ncnn {

bool conv1x1_fits(const ConvParams& p, int inch) {
  return p.kernel_w == 1 && p.kernel_h == 1 && p.stride_w == 1 && p.stride_h == 1 &&
         p.dilation_w == 1 && p.dilation_h == 1 && p.group == 1 && p.pad_left == 0 &&
         p.pad_right == 0 && p.pad_top == 0 && p.pad_bottom == 0 && inch >= 1;
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

struct Job {
  const float* in;
  size_t ics;
  int inch;
  int act;  // register_activation's
  float p0, p1;
};

// Weights fetched ahead while a pass over the channels runs: inside a network the layer's
// weights come from memory, and the next group's are a stream the hardware does not foresee in
// time. One cache line per channel from at, lines of them (the addresses stay inside the
// weights).
struct Ahead {
  const float* at = nullptr;
  int lines = 0;
};

// The weights of the group the worker takes next (or none), fetched over the first pass of
// the one it takes now: a whole group ahead.
inline Ahead groupAhead(const std::vector<DirectGroup>& groups, size_t next, int inch) {
  Ahead a;
  if (next < groups.size()) {
    a.at = groups[next].wt;
    a.lines = groups[next].lanes * inch / 16;
  }
  return a;
}

// Always inlined: as a call GCC takes it for one without effects and drops it.
NCNN_AVX512 __attribute__((always_inline)) inline void fetch(const Ahead& a, int c) {
  if (c < a.lines) _mm_prefetch(reinterpret_cast<const char*>(a.at + 16 * size_t(c)), _MM_HINT_T0);
}

// P vectors of pixels from i (3: each broadcast weight serves three multiply-adds, so the loads
// no longer keep pace with the products only) by H of the group's outputs at a time (one
// vector by all of them, reading its pixels once). The first pass over the weights fetches a.
template <int L, int P, int H = (P == 1 ? L : 8)>
NCNN_AVX512 void block(const Job& j, const DirectGroup& g, size_t i, Ahead a) {
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  for (int h = 0; h < L && h < g.count; h += H) {
    __m512 acc[P][H];
#pragma GCC unroll 16
    for (int k = 0; k < H; k++) {
      const __m512 b =
          g.bias && h + k < g.count ? _mm512_set1_ps(g.bias[h + k]) : _mm512_setzero_ps();
#pragma GCC unroll 3
      for (int v = 0; v < P; v++) acc[v][k] = b;
    }
    const float* src = j.in + i;
    const float* wk = g.wt + h;
    for (int c = 0; c < j.inch; c++, src += j.ics, wk += L) {
      fetch(a, c);
      __m512 x[P];
#pragma GCC unroll 3
      for (int v = 0; v < P; v++) x[v] = _mm512_loadu_ps(src + 16 * v);
#pragma GCC unroll 16
      for (int k = 0; k < H; k++) {
        const __m512 wv = _mm512_set1_ps(wk[k]);
#pragma GCC unroll 3
        for (int v = 0; v < P; v++) acc[v][k] = _mm512_fmadd_ps(wv, x[v], acc[v][k]);
      }
    }
#pragma GCC unroll 16
    for (int k = 0; k < H; k++) {
      if (h + k >= g.count) break;
      float* o = g.out + g.ocs * size_t(h + k) + i;
#pragma GCC unroll 3
      for (int v = 0; v < P; v++)
        _mm512_storeu_ps(o + 16 * v, activate16(acc[v][k], j.act, p0, p1));
    }
    a = Ahead();
  }
}

// The last R (< 16) pixels from i, with the vectors over the group's outputs instead (its
// weights are stored 16 or 8 outputs to a channel): each output is computed once, where a
// vector of pixels would compute 16 for R. The sums are those of block, in the same order.
template <int L, int R>
NCNN_AVX512 void lastPixels(const Job& j, const DirectGroup& g, size_t i, const Ahead& a) {
  const __m512 p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  const __mmask16 lanes = lanes_first(L);
  const __m512 b =
      g.bias ? _mm512_maskz_loadu_ps(lanes_first(g.count), g.bias) : _mm512_setzero_ps();
  __m512 acc[R];
#pragma GCC unroll 16
  for (int p = 0; p < R; p++) acc[p] = b;
  const float* src = j.in + i;
  const float* wk = g.wt;
  for (int c = 0; c < j.inch; c++, src += j.ics, wk += L) {
    fetch(a, c);
    const __m512 wv = _mm512_maskz_loadu_ps(lanes, wk);
#pragma GCC unroll 16
    for (int p = 0; p < R; p++) acc[p] = _mm512_fmadd_ps(wv, _mm512_set1_ps(src[p]), acc[p]);
  }
  alignas(64) float t[R][16];
#pragma GCC unroll 16
  for (int p = 0; p < R; p++) _mm512_store_ps(t[p], activate16(acc[p], j.act, p0, p1));
  for (int k = 0; k < g.count; k++) {
    float* o = g.out + g.ocs * size_t(k) + i;
    for (int p = 0; p < R; p++) o[p] = t[p][k];
  }
}

template <int L, int R = 15>
NCNN_AVX512 void lastPixels(const Job& j, const DirectGroup& g, size_t i, int r, const Ahead& a) {
  if constexpr (R > 1)
    if (r < R) return lastPixels<L, R - 1>(j, g, i, r, a);
  lastPixels<L, R>(j, g, i, a);
}

// Pixels [i0, i1) of the group's L outputs: blocks of three vectors, then the whole vectors
// left, then the last pixels; the first of them fetches a.
template <int L>
NCNN_AVX512 void pixelBlocks(const Job& j, const DirectGroup& g, size_t i0, size_t i1, Ahead a) {
  size_t i = i0;
  for (; i + 48 <= i1; i += 48, a = Ahead()) block<L, 3>(j, g, i, a);
  if (i + 32 <= i1) {
    block<L, 2>(j, g, i, a);
    i += 32;
    a = Ahead();
  } else if (i + 16 <= i1) {
    block<L, 1>(j, g, i, a);
    i += 16;
    a = Ahead();
  }
  if (i < i1) lastPixels<L>(j, g, i, int(i1 - i), a);
}

}  // namespace

bool conv1x1_available() { return simd_level() >= 2; }

void pointwise(const float* in, size_t ics, size_t n, const DirectWeights& w, const float* bias,
               const Activation& act, float* out, size_t ocs, const Option& opt) {
  const Job j = {in, ics, w.inch, register_activation(act), act.p0, act.p1};
  const std::vector<DirectGroup> groups = direct_groups(w, 1, bias, out, ocs);
  // Few pixels under many weights (a classifier's last layers, 7x7 to 14x14): the weights
  // would pass through the caches once for every run of pixels, so each group of outputs
  // takes all the pixels instead, its weights in the first-level cache and the input in the
  // second. Up to half of it where the weights outweigh the input (512 -> 1000 at 14x14: 400
  // KB of input, and inside a network its 2 MB of weights come from memory, once instead of
  // once a run); small weights over such an input stay with the runs.
  const size_t in_bytes = n * size_t(w.inch) * 4, w_bytes = w.data.size() * 4;
  if (in_bytes <= (256u << 10) || (in_bytes <= (512u << 10) && w_bytes >= in_bytes)) {
    const int shares = std::max(1, opt.num_threads), count = int(groups.size());
    if (std::min(count, shares) * 4 < shares * 3 && n >= 96) {
      // Too few groups to go round: each also cut in runs of whole vectors of pixels (each
      // pixel's sums the same however they are cut), the activation over whole planes after.
      const size_t vectors = (n + 15) / 16;
      const int runs = int(std::min<size_t>(vectors, size_t((shares + count - 1) / count)));
      parallel_for(count * runs, opt, [&](int job) {
        const DirectGroup& g = groups[size_t(job / runs)];
        const int r = job % runs;
        const size_t i0 = 16 * (vectors * r / runs),
                     i1 = std::min(n, 16 * (vectors * (r + 1) / runs));
        if (g.lanes == 16)
          pixelBlocks<16>(j, g, i0, i1, Ahead());
        else
          pixelBlocks<8>(j, g, i0, i1, Ahead());
      });
      if (j.act == 0 && act.type != 0)
        parallel_for(w.outch, opt, [&](int oc) { act.apply(out + ocs * size_t(oc), n); });
      return;
    }
    // Each of parallel_for's threads takes a run of groups, one after the other.
    parallel_for(int(groups.size()), opt, [&](int gi) {
      const DirectGroup& g = groups[size_t(gi)];
      const Ahead a = groupAhead(groups, size_t(gi) + 1, w.inch);
      if (g.lanes == 16)
        pixelBlocks<16>(j, g, 0, n, a);
      else
        pixelBlocks<8>(j, g, 0, n, a);
      if (j.act == 0 && act.type != 0)
        for (int k = 0; k < g.count; k++) act.apply(g.out + g.ocs * k, n);
    });
    return;
  }
  // Runs of pixels whose inputs stay in the first-level cache while every group reads them;
  // at least one block of three vectors, or deep products would take their pixels 16 at a time
  // and read every weight once for each 16.
  const size_t run = std::max<size_t>(48, std::min<size_t>(1024, (16384 / w.inch) / 16 * 16));
  const int runs = int((n + run - 1) / run);
  parallel_for(runs, opt, [&](int r) {
    const size_t i0 = size_t(r) * run, i1 = std::min(n, i0 + run);
    for (size_t gi = 0; gi < groups.size(); gi++) {
      const DirectGroup& g = groups[gi];
      const Ahead a = groupAhead(groups, gi + 1, w.inch);
      if (g.lanes == 16)
        pixelBlocks<16>(j, g, i0, i1, a);
      else
        pixelBlocks<8>(j, g, i0, i1, a);
      if (j.act == 0 && act.type != 0)
        for (int k = 0; k < g.count; k++) act.apply(g.out + g.ocs * k + i0, i1 - i0);
    }
  });
}

void conv1x1(const Mat& in, const ConvParams& p, const DirectWeights& w, const float* bias,
             Mat& top, const Option& opt) {
  pointwise(static_cast<const float*>(in.data), in.cstep, size_t(in.w) * in.h, w, bias,
            p.activation, static_cast<float*>(top.data), top.cstep, opt);
}

#else

bool conv1x1_available() { return false; }

void pointwise(const float*, size_t, size_t, const DirectWeights&, const float*, const Activation&,
               float*, size_t, const Option&) {}

void conv1x1(const Mat&, const ConvParams&, const DirectWeights&, const float*, Mat&,
             const Option&) {}

#endif

}  // namespace ncnn
