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

// One tile: out[r][j] += sum_k pa[k][r] * b[k][j], r < 4, j < 24.
void tilePortable(const float* pa, const float* b, size_t ldb, int k, float* out) {
  for (int kk = 0; kk < k; kk++) {
    const float* br = b + ldb * kk;
    const float* ar = pa + kMR * kk;
    for (int r = 0; r < kMR; r++) {
      const float av = ar[r];
      for (int j = 0; j < kNR; j++) out[r * kNR + j] += av * br[j];
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) void tileAvx2(const float* pa, const float* b, size_t ldb,
                                                  int k, float* out) {
  __m256 c00 = _mm256_loadu_ps(out), c01 = _mm256_loadu_ps(out + 8),
         c02 = _mm256_loadu_ps(out + 16);
  __m256 c10 = _mm256_loadu_ps(out + 24), c11 = _mm256_loadu_ps(out + 32),
         c12 = _mm256_loadu_ps(out + 40);
  __m256 c20 = _mm256_loadu_ps(out + 48), c21 = _mm256_loadu_ps(out + 56),
         c22 = _mm256_loadu_ps(out + 64);
  __m256 c30 = _mm256_loadu_ps(out + 72), c31 = _mm256_loadu_ps(out + 80),
         c32 = _mm256_loadu_ps(out + 88);
  for (int kk = 0; kk < k; kk++) {
    const float* br = b + ldb * kk;
    const __m256 b0 = _mm256_loadu_ps(br), b1 = _mm256_loadu_ps(br + 8),
                 b2 = _mm256_loadu_ps(br + 16);
    const float* ar = pa + kMR * kk;
    __m256 a = _mm256_broadcast_ss(ar + 0);
    c00 = _mm256_fmadd_ps(a, b0, c00);
    c01 = _mm256_fmadd_ps(a, b1, c01);
    c02 = _mm256_fmadd_ps(a, b2, c02);
    a = _mm256_broadcast_ss(ar + 1);
    c10 = _mm256_fmadd_ps(a, b0, c10);
    c11 = _mm256_fmadd_ps(a, b1, c11);
    c12 = _mm256_fmadd_ps(a, b2, c12);
    a = _mm256_broadcast_ss(ar + 2);
    c20 = _mm256_fmadd_ps(a, b0, c20);
    c21 = _mm256_fmadd_ps(a, b1, c21);
    c22 = _mm256_fmadd_ps(a, b2, c22);
    a = _mm256_broadcast_ss(ar + 3);
    c30 = _mm256_fmadd_ps(a, b0, c30);
    c31 = _mm256_fmadd_ps(a, b1, c31);
    c32 = _mm256_fmadd_ps(a, b2, c32);
  }
  _mm256_storeu_ps(out, c00);
  _mm256_storeu_ps(out + 8, c01);
  _mm256_storeu_ps(out + 16, c02);
  _mm256_storeu_ps(out + 24, c10);
  _mm256_storeu_ps(out + 32, c11);
  _mm256_storeu_ps(out + 40, c12);
  _mm256_storeu_ps(out + 48, c20);
  _mm256_storeu_ps(out + 56, c21);
  _mm256_storeu_ps(out + 64, c22);
  _mm256_storeu_ps(out + 72, c30);
  _mm256_storeu_ps(out + 80, c31);
  _mm256_storeu_ps(out + 88, c32);
}
#endif

void tile(const float* pa, const float* b, size_t ldb, int k, float* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_simd) return tileAvx2(pa, b, ldb, k, out);
#endif
  tilePortable(pa, b, ldb, k, out);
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

void gemm_packed(const PackedA& a, int n, int rows_per_group, PackBFn pack_b, const void* ctx,
                 const float* bias, float* c, size_t ldc, const Activation& act,
                 const Option& opt) {
  const int m = a.m, k = a.k;
  const int blocks = (m + kMR - 1) / kMR;
  const int ntiles = (n + kNR - 1) / kNR;
  const int groups = k / rows_per_group;
  // About 256 rows of B (24 KB) per slice.
  const int slice = std::max(1, 256 / rows_per_group);
  // Column blocks in contiguous slices, one slice per thread.
  const int threads = std::max(1, std::min(opt.num_threads, ntiles));
  const int per = (ntiles + threads - 1) / threads;
  parallel_for(threads, opt, [&](int t) {
    std::vector<float> acc(size_t(blocks) * kMR * kNR);
    std::vector<float> buf(size_t(std::min(groups, slice)) * rows_per_group * kNR);
    for (int nt = t * per; nt < std::min(ntiles, (t + 1) * per); nt++) {
      const int j0 = nt * kNR, w = std::min(kNR, n - j0);
      for (int i = 0; i < blocks * kMR; i++) {
        const float v = bias && i < m ? bias[i] : 0.f;
        std::fill(&acc[size_t(i) * kNR], &acc[size_t(i) * kNR] + kNR, v);
      }
      for (int g0 = 0; g0 < groups; g0 += slice) {
        const int g1 = std::min(groups, g0 + slice);
        const int k0 = g0 * rows_per_group, kn = (g1 - g0) * rows_per_group;
        pack_b(ctx, j0, g0, g1, buf.data());
        for (int blk = 0; blk < blocks; blk++)
          tile(a.data.data() + (size_t(blk) * k + k0) * kMR, buf.data(), kNR, kn,
               &acc[size_t(blk) * kMR * kNR]);
      }
      for (int r = 0; r < m; r++) {
        float* v = &acc[size_t(r) * kNR];
        activateRow(v, w, act);
        float* dst = c + ldc * r + j0;
        for (int j = 0; j < w; j++) dst[j] = v[j];
      }
    }
  });
}

}  // namespace ncnn
