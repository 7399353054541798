#include "conv1x1.h"

#include "gemm.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

bool conv1x1_fits(const ConvParams& p, int inch) {
  return p.kernel_w == 1 && p.kernel_h == 1 && p.stride_w == 1 && p.stride_h == 1 &&
         p.dilation_w == 1 && p.dilation_h == 1 && p.group == 1 && p.pad_left == 0 &&
         p.pad_right == 0 && p.pad_top == 0 && p.pad_bottom == 0 && inch >= 1;
}

void conv1x1_pack(const float* weight, int outch, int inch, Conv1x1Weights* out) {
  out->inch = inch;
  out->outch = outch;
  out->data.assign(size_t(outch + 7) / 8 * 8 * inch, 0.f);
  float* d = out->data.data();
  for (int o0 = 0; o0 < outch;) {
    const int lanes = outch - o0 >= 16 ? 16 : 8;
    for (int c = 0; c < inch; c++)
      for (int j = 0; j < lanes; j++, d++)
        if (o0 + j < outch) *d = weight[size_t(o0 + j) * inch + c];
    o0 += lanes;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

#define NCNN_AVX512 __attribute__((target("avx512f,avx2,fma")))

struct Job {
  const float* in;
  size_t ics;
  int inch;
  const float* wt;    // this group's weights [inch][L]
  const float* bias;  // this group's L biases, or null
  float* out;         // the group's first output channel
  size_t ocs;
  int lanes;  // 16 or 8 outputs at once
  int count;  // of which exist (the rest have zero weights)
  int act;    // 0 none, 1 ReLU, 2 leaky ReLU, 3 clip (the rest applied afterwards)
  float p0, p1;
};

// Pixels [i0, i1) of L outputs, 16 at a time.
template <int L>
NCNN_AVX512 void pixels(const Job& j, size_t i0, size_t i1) {
  const __m512 zero = _mm512_setzero_ps(), p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  for (size_t i = i0; i < i1; i += 16) {
    const size_t n = std::min<size_t>(16, i1 - i);
    const __mmask16 keep = n == 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
    __m512 acc[L];
#pragma GCC unroll 16
    for (int k = 0; k < L; k++) acc[k] = j.bias && k < j.count ? _mm512_set1_ps(j.bias[k]) : zero;
    const float* src = j.in + i;
    const float* wk = j.wt;
    for (int c = 0; c < j.inch; c++, src += j.ics, wk += L) {
      const __m512 x = n == 16 ? _mm512_loadu_ps(src) : _mm512_maskz_loadu_ps(keep, src);
#pragma GCC unroll 16
      for (int k = 0; k < L; k++) acc[k] = _mm512_fmadd_ps(_mm512_set1_ps(wk[k]), x, acc[k]);
    }
    float* o = j.out + i;
#pragma GCC unroll 16
    for (int k = 0; k < L; k++) {
      if (k >= j.count) break;
      __m512 v = acc[k];
      if (j.act == 1) v = _mm512_maskz_max_ps(0xffff, v, zero);
      if (j.act == 2) v = _mm512_mask_mul_ps(v, _mm512_cmp_ps_mask(v, zero, _CMP_NGT_UQ), v, p0);
      if (j.act == 3) v = _mm512_maskz_min_ps(0xffff, p1, _mm512_maskz_max_ps(0xffff, p0, v));
      if (n == 16)
        _mm512_storeu_ps(o + j.ocs * k, v);
      else
        _mm512_mask_storeu_ps(o + j.ocs * k, keep, v);
    }
  }
}

}  // namespace

bool conv1x1_available() { return simd_level() >= 2; }

void pointwise(const float* in, size_t ics, size_t n, const Conv1x1Weights& w, const float* bias,
               const Activation& act, float* out, size_t ocs, const Option& opt) {
  const bool in_registers = act.type >= 1 && act.type <= 3;
  std::vector<Job> groups;
  size_t off = 0;
  for (int o0 = 0; o0 < w.outch;) {
    const int l = w.outch - o0 >= 16 ? 16 : 8;
    Job j;
    j.in = in;
    j.ics = ics;
    j.inch = w.inch;
    j.wt = w.data.data() + off;
    j.bias = bias ? bias + o0 : nullptr;
    j.out = out + ocs * o0;
    j.ocs = ocs;
    j.lanes = l;
    j.count = std::min(l, w.outch - o0);
    j.act = in_registers ? act.type : 0;
    j.p0 = act.p0;
    j.p1 = act.p1;
    groups.push_back(j);
    off += size_t(l) * w.inch;
    o0 += l;
  }
  // Runs of pixels whose inputs stay in the first-level cache while every group reads them.
  const size_t run = std::max<size_t>(16, std::min<size_t>(1024, (16384 / w.inch) / 16 * 16));
  const int runs = int((n + run - 1) / run);
  parallel_for(runs, opt, [&](int r) {
    const size_t i0 = size_t(r) * run, i1 = std::min(n, i0 + run);
    for (size_t gi = 0; gi < groups.size(); gi++) {
      const Job& j = groups[gi];
      if (j.lanes == 16)
        pixels<16>(j, i0, i1);
      else
        pixels<8>(j, i0, i1);
      if (!in_registers && act.type != 0)
        for (int k = 0; k < j.count; k++) act.apply(j.out + j.ocs * k + i0, i1 - i0);
    }
  });
}

void conv1x1(const Mat& in, const ConvParams& p, const Conv1x1Weights& w, const float* bias,
             Mat& top, const Option& opt) {
  pointwise(static_cast<const float*>(in.data), in.cstep, size_t(in.w) * in.h, w, bias,
            p.activation, static_cast<float*>(top.data), top.cstep, opt);
}

#else

bool conv1x1_available() { return false; }

void pointwise(const float*, size_t, size_t, const Conv1x1Weights&, const float*, const Activation&,
               float*, size_t, const Option&) {}

void conv1x1(const Mat&, const ConvParams&, const Conv1x1Weights&, const float*, Mat&,
             const Option&) {}

#endif

}  // namespace ncnn
