#include "gemm.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

namespace {

const int kMR = 4;   // rows per tile
const int kNR = 24;  // columns per tile

bool cpuHasAvx2Fma() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

bool g_simd = cpuHasAvx2Fma();

// One tile of 4 rows x 24 columns: out[r][j] = init[r][j] + sum_k pa[k][r] * b[k][j], where
// init is either a bias per row (init_ld 0) or a tile with row stride init_ld; out has row
// stride ldo; relu clamps the result at zero.
void tilePortable(const float* pa, const float* b, const BLayout& lay, int k, const float* init,
                  size_t init_ld, float* out, size_t ldo, bool relu) {
  float acc[kMR][kNR];
  for (int r = 0; r < kMR; r++)
    for (int j = 0; j < kNR; j++) acc[r][j] = init_ld ? init[init_ld * r + j] : init[r];
  for (int kk = 0; kk < k; kk++) {
    const float* br =
        lay.taps ? b + size_t(kk / lay.taps) * lay.seg_stride + size_t(kk % lay.taps) * lay.dilation
                 : b + size_t(lay.row_stride ? lay.row_stride : kNR) * kk;
    const float* ar = pa + kMR * kk;
    for (int r = 0; r < kMR; r++) {
      const float av = ar[r];
      for (int j = 0; j < kNR; j++) acc[r][j] += av * br[j];
    }
  }
  for (int r = 0; r < kMR; r++)
    for (int j = 0; j < kNR; j++) out[ldo * r + j] = relu ? std::max(acc[r][j], 0.f) : acc[r][j];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Rows of B: dense (ldb apart), or shifted (Taps rows per segment, dil apart).
template <int Taps>
__attribute__((target("avx2,fma"))) void tileAvx2(const float* pa, const float* b, size_t ldb,
                                                  int dil, int seg_stride, int k, const float* init,
                                                  size_t init_ld, float* out, size_t ldo,
                                                  bool relu) {
  // Twelve named accumulators, so they stay in registers.
  __m256 c00, c01, c02, c10, c11, c12, c20, c21, c22, c30, c31, c32;
  if (init_ld) {
    c00 = _mm256_loadu_ps(init), c01 = _mm256_loadu_ps(init + 8);
    c02 = _mm256_loadu_ps(init + 16);
    c10 = _mm256_loadu_ps(init + init_ld), c11 = _mm256_loadu_ps(init + init_ld + 8);
    c12 = _mm256_loadu_ps(init + init_ld + 16);
    c20 = _mm256_loadu_ps(init + 2 * init_ld), c21 = _mm256_loadu_ps(init + 2 * init_ld + 8);
    c22 = _mm256_loadu_ps(init + 2 * init_ld + 16);
    c30 = _mm256_loadu_ps(init + 3 * init_ld), c31 = _mm256_loadu_ps(init + 3 * init_ld + 8);
    c32 = _mm256_loadu_ps(init + 3 * init_ld + 16);
  } else {
    c00 = c01 = c02 = _mm256_broadcast_ss(init);
    c10 = c11 = c12 = _mm256_broadcast_ss(init + 1);
    c20 = c21 = c22 = _mm256_broadcast_ss(init + 2);
    c30 = c31 = c32 = _mm256_broadcast_ss(init + 3);
  }
  const int steps = Taps ? k / Taps : k;
  for (int st = 0; st < steps; st++)
    for (int t = 0; t < (Taps ? Taps : 1); t++) {
      const int kk = Taps ? st * Taps + t : st;
      const float* br = Taps ? b + size_t(st) * seg_stride + t * dil : b + ldb * kk;
      const __m256 b0 = _mm256_loadu_ps(br), b1 = _mm256_loadu_ps(br + 8),
                   b2 = _mm256_loadu_ps(br + 16);
      const float* ar = pa + kMR * kk;
      __m256 av = _mm256_broadcast_ss(ar);
      c00 = _mm256_fmadd_ps(av, b0, c00);
      c01 = _mm256_fmadd_ps(av, b1, c01);
      c02 = _mm256_fmadd_ps(av, b2, c02);
      av = _mm256_broadcast_ss(ar + 1);
      c10 = _mm256_fmadd_ps(av, b0, c10);
      c11 = _mm256_fmadd_ps(av, b1, c11);
      c12 = _mm256_fmadd_ps(av, b2, c12);
      av = _mm256_broadcast_ss(ar + 2);
      c20 = _mm256_fmadd_ps(av, b0, c20);
      c21 = _mm256_fmadd_ps(av, b1, c21);
      c22 = _mm256_fmadd_ps(av, b2, c22);
      av = _mm256_broadcast_ss(ar + 3);
      c30 = _mm256_fmadd_ps(av, b0, c30);
      c31 = _mm256_fmadd_ps(av, b1, c31);
      c32 = _mm256_fmadd_ps(av, b2, c32);
    }
  if (relu) {
    const __m256 z = _mm256_setzero_ps();
    c00 = _mm256_max_ps(c00, z), c01 = _mm256_max_ps(c01, z), c02 = _mm256_max_ps(c02, z);
    c10 = _mm256_max_ps(c10, z), c11 = _mm256_max_ps(c11, z), c12 = _mm256_max_ps(c12, z);
    c20 = _mm256_max_ps(c20, z), c21 = _mm256_max_ps(c21, z), c22 = _mm256_max_ps(c22, z);
    c30 = _mm256_max_ps(c30, z), c31 = _mm256_max_ps(c31, z), c32 = _mm256_max_ps(c32, z);
  }
  _mm256_storeu_ps(out, c00), _mm256_storeu_ps(out + 8, c01), _mm256_storeu_ps(out + 16, c02);
  out += ldo;
  _mm256_storeu_ps(out, c10), _mm256_storeu_ps(out + 8, c11), _mm256_storeu_ps(out + 16, c12);
  out += ldo;
  _mm256_storeu_ps(out, c20), _mm256_storeu_ps(out + 8, c21), _mm256_storeu_ps(out + 16, c22);
  out += ldo;
  _mm256_storeu_ps(out, c30), _mm256_storeu_ps(out + 8, c31), _mm256_storeu_ps(out + 16, c32);
}
#endif

void tile(const float* pa, const float* b, const BLayout& lay, int k, const float* init,
          size_t init_ld, float* out, size_t ldo, bool relu) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_simd) {
    const int d = lay.dilation, ss = lay.seg_stride;
    switch (lay.taps) {
      case 0:
        return tileAvx2<0>(pa, b, lay.row_stride ? lay.row_stride : kNR, d, ss, k, init, init_ld,
                           out, ldo, relu);
      case 3:
        return tileAvx2<3>(pa, b, kNR, d, ss, k, init, init_ld, out, ldo, relu);
      case 5:
        return tileAvx2<5>(pa, b, kNR, d, ss, k, init, init_ld, out, ldo, relu);
      case 7:
        return tileAvx2<7>(pa, b, kNR, d, ss, k, init, init_ld, out, ldo, relu);
      default:
        break;  // other widths: the portable loop
    }
  }
#endif
  tilePortable(pa, b, lay, k, init, init_ld, out, ldo, relu);
}

}  // namespace

void set_simd_enabled(bool enabled) { g_simd = enabled && cpuHasAvx2Fma(); }
bool simd_enabled() { return g_simd; }

void pack_a(const float* a, int m, int k, PackedA* out) {
  out->m = m;
  out->k = k;
  const int blocks = (m + kMR - 1) / kMR;
  out->data.assign(size_t(blocks) * k * kMR, 0.f);
  for (int i = 0; i < m; i++)
    for (int kk = 0; kk < k; kk++)
      out->data[(size_t(i / kMR) * k + kk) * kMR + i % kMR] = a[size_t(i) * k + kk];
}

namespace {

// Clamping activations are applied to the tile while it is in registers' reach; the others
// go through Activation::apply.
inline void activateRow(float* v, int w, const Activation& act) {
  switch (act.type) {
    case 0:
      return;
    case 1:
      for (int j = 0; j < w; j++) v[j] = v[j] > 0.f ? v[j] : 0.f;
      return;
    case 2:
      for (int j = 0; j < w; j++) v[j] = v[j] > 0.f ? v[j] : v[j] * act.p0;
      return;
    case 3:
      for (int j = 0; j < w; j++) v[j] = std::min(std::max(v[j], act.p0), act.p1);
      return;
    default:
      act.apply(v, size_t(w));
  }
}

}  // namespace

void gemm_packed(const PackedA& a, int n, int row_width, int rows_per_group, PackBFn pack_b,
                 const void* ctx, const float* bias, float* c, size_t ldc, const Activation& act,
                 const Option& opt) {
  const int m = a.m, k = a.k;
  const int blocks = (m + kMR - 1) / kMR;
  const int per_row = row_width > 0 ? (row_width + kNR - 1) / kNR : 0;
  const int ntiles = row_width > 0 ? n / row_width * per_row : (n + kNR - 1) / kNR;
  const int groups = k / rows_per_group;
  // About 256 rows of B (24 KB) per slice.
  const int slice = std::max(1, 256 / rows_per_group);
  // Column blocks in contiguous slices, one slice per thread.
  const int threads = std::max(1, std::min(opt.num_threads, ntiles));
  const int per = (ntiles + threads - 1) / threads;
  std::vector<float> padded_bias(size_t(blocks) * kMR, 0.f);
  if (bias) std::copy(bias, bias + m, padded_bias.begin());
  const bool relu = act.type == 1;
  const bool after = act.type != 0 && act.type != 1;  // applied to the stored rows
  parallel_for(threads, opt, [&](int t) {
    std::vector<float> acc(size_t(blocks) * kMR * kNR);
    std::vector<float> buf(size_t(std::min(groups, slice)) * rows_per_group * kNR);
    for (int nt = t * per; nt < std::min(ntiles, (t + 1) * per); nt++) {
      int j0, w;
      if (row_width > 0) {
        const int col = nt % per_row * kNR;
        j0 = nt / per_row * row_width + col;
        w = std::min(kNR, row_width - col);
      } else {
        j0 = nt * kNR;
        w = std::min(kNR, n - j0);
      }
      for (int g0 = 0; g0 < groups; g0 += slice) {
        const int g1 = std::min(groups, g0 + slice);
        const int k0 = g0 * rows_per_group, kn = (g1 - g0) * rows_per_group;
        const bool first = g0 == 0, last = g1 == groups;
        const float* rows = buf.data();
        const BLayout lay = pack_b(ctx, j0, w, g0, g1, buf.data(), &rows);
        for (int blk = 0; blk < blocks; blk++) {
          float* part = &acc[size_t(blk) * kMR * kNR];
          // Whole tiles go straight to the output on the last slice.
          const bool direct = last && w == kNR && (blk + 1) * kMR <= m;
          float* out = direct ? c + ldc * (size_t(blk) * kMR) + j0 : part;
          const float* init = first ? &padded_bias[size_t(blk) * kMR] : part;
          tile(a.data.data() + (size_t(blk) * k + k0) * kMR, rows, lay, kn, init, first ? 0 : kNR,
               out, direct ? ldc : kNR, last && relu);
          if (direct && after)
            for (int r = 0; r < kMR; r++) activateRow(out + ldc * r, kNR, act);
        }
      }
      // Partial tiles: from the accumulator, valid rows and columns only.
      for (int blk = 0; blk < blocks; blk++) {
        if (w == kNR && (blk + 1) * kMR <= m) continue;
        for (int r = blk * kMR; r < std::min(m, (blk + 1) * kMR); r++) {
          float* v = &acc[size_t(r) * kNR];
          if (after) activateRow(v, w, act);
          float* dst = c + ldc * r + j0;
          for (int j = 0; j < w; j++) dst[j] = v[j];
        }
      }
    }
  });
}

}  // namespace ncnn
