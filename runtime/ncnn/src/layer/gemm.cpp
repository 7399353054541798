#include "gemm.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

namespace {

const int kMR = kGemmRows;
const int kNR = kGemmBlock;

bool cpuHasAvx2Fma() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

bool g_simd = cpuHasAvx2Fma();

// One tile of 4 rows x (8 * nv) columns: out[r][j] = init[r][j] + sum over the view's rows of
// pa[kk][r] * B[kk][j], where init is either a bias per row (init_ld 0) or a tile with row
// stride init_ld; out has row stride ldo; relu clamps the result at zero.
void tilePortable(int nv, const float* pa, const BView& v, int groups, const float* init,
                  size_t init_ld, float* out, size_t ldo, bool relu) {
  const int cols = 8 * nv;
  float acc[kMR][kNR];
  for (int r = 0; r < kMR; r++)
    for (int j = 0; j < cols; j++) acc[r][j] = init_ld ? init[init_ld * r + j] : init[r];
  for (int g = 0; g < groups; g++) {
    const float* bg = v.base + v.cs * g;
    for (int t = 0; t < v.taps; t++, pa += kMR) {
      const float* br = v.taps == 1 ? bg : bg + v.off[t];
      for (int r = 0; r < kMR; r++) {
        const float av = pa[r];
        for (int j = 0; j < cols; j++) acc[r][j] += av * br[j];
      }
    }
  }
  for (int r = 0; r < kMR; r++)
    for (int j = 0; j < cols; j++) out[ldo * r + j] = relu ? std::max(acc[r][j], 0.f) : acc[r][j];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with NV vectors of 8 columns held in registers; Dense: one row per group.
template <int NV, bool Dense>
__attribute__((target("avx2,fma"))) void tileAvx2(const float* pa, const BView& v, int groups,
                                                  const float* init, size_t init_ld, float* out,
                                                  size_t ldo, bool relu) {
  __m256 c[kMR][NV];
#pragma GCC unroll 4
  for (int r = 0; r < kMR; r++)
#pragma GCC unroll 3
    for (int q = 0; q < NV; q++)
      c[r][q] =
          init_ld ? _mm256_loadu_ps(init + init_ld * r + 8 * q) : _mm256_broadcast_ss(init + r);
  const float* bg = v.base;
  const size_t cs = v.cs;
  const int taps = Dense ? 1 : v.taps;
  for (int g = 0; g < groups; g++, bg += cs) {
    for (int t = 0; t < taps; t++, pa += kMR) {
      const float* br = Dense ? bg : bg + v.off[t];
      __m256 b[NV];
#pragma GCC unroll 3
      for (int q = 0; q < NV; q++) b[q] = _mm256_loadu_ps(br + 8 * q);
#pragma GCC unroll 4
      for (int r = 0; r < kMR; r++) {
        const __m256 av = _mm256_broadcast_ss(pa + r);
#pragma GCC unroll 3
        for (int q = 0; q < NV; q++) c[r][q] = _mm256_fmadd_ps(av, b[q], c[r][q]);
      }
    }
  }
  const __m256 z = _mm256_setzero_ps();
#pragma GCC unroll 4
  for (int r = 0; r < kMR; r++)
#pragma GCC unroll 3
    for (int q = 0; q < NV; q++)
      _mm256_storeu_ps(out + ldo * r + 8 * q, relu ? _mm256_max_ps(c[r][q], z) : c[r][q]);
}
#endif

void tile(int nv, const float* pa, const BView& v, int groups, const float* init, size_t init_ld,
          float* out, size_t ldo, bool relu) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_simd) {
    const bool dense = v.taps == 1;
    switch (nv * 2 + (dense ? 1 : 0)) {
      case 2:
        return tileAvx2<1, false>(pa, v, groups, init, init_ld, out, ldo, relu);
      case 3:
        return tileAvx2<1, true>(pa, v, groups, init, init_ld, out, ldo, relu);
      case 4:
        return tileAvx2<2, false>(pa, v, groups, init, init_ld, out, ldo, relu);
      case 5:
        return tileAvx2<2, true>(pa, v, groups, init, init_ld, out, ldo, relu);
      case 6:
        return tileAvx2<3, false>(pa, v, groups, init, init_ld, out, ldo, relu);
      default:
        return tileAvx2<3, true>(pa, v, groups, init, init_ld, out, ldo, relu);
    }
  }
#endif
  tilePortable(nv, pa, v, groups, init, init_ld, out, ldo, relu);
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

void gemm_tiles(const PackedA& a, int nch, int taps, const TileSource& src, const float* bias,
                const Activation& act, const Option& opt, int slice_rows) {
  const int m = a.m, k = a.k;
  const int blocks = (m + kMR - 1) / kMR;
  const int ntiles = src.tiles();
  if (m <= 0 || ntiles <= 0 || nch <= 0 || taps <= 0 || k != nch * taps) return;
  const int slice = std::max(1, std::min(nch, slice_rows / taps));  // channels per slice
  const int slices = (nch + slice - 1) / slice;
  const size_t tile_floats = size_t(blocks) * kMR * kNR;
  // With several slices each tile's partial sums are kept until its last slice; a chunk of
  // tiles shares every slice of A, and their partial sums (at most ~192 KB) stay in cache.
  const int chunk =
      slices == 1 ? 1 : int(std::max<size_t>(1, std::min<size_t>(ntiles, 49152 / tile_floats)));
  const int chunks = (ntiles + chunk - 1) / chunk;
  const int threads = std::max(1, std::min(opt.num_threads, chunks));
  std::vector<float> padded_bias(size_t(blocks) * kMR, 0.f);
  if (bias) std::copy(bias, bias + m, padded_bias.begin());
  const bool relu = act.type == 1;
  const bool after = act.type != 0 && act.type != 1;  // applied to the stored rows
  const int full_blocks = m / kMR;
  parallel_for(threads, opt, [&](int th) {
    std::vector<float> part(slices > 1 ? size_t(chunk) * tile_floats : 0);
    std::vector<float> fin(tile_floats);
    std::vector<float> buf(size_t(slice) * taps * kNR);
    for (int ci = th; ci < chunks; ci += threads) {
      const int t0 = ci * chunk, t1 = std::min(ntiles, t0 + chunk);
      for (int s = 0; s < slices; s++) {
        const int c0 = s * slice, c1 = std::min(nch, c0 + slice);
        const bool first = s == 0, last = s == slices - 1;
        for (int ti = t0; ti < t1; ti++) {
          const int w = src.width(ti);
          const int nv = (w + 7) / 8;
          const BView v = src.rows(ti, c0, c1, buf.data());
          const int groups = (c1 - c0) * taps / v.taps;
          size_t ld = 0;
          float* dst = last ? src.direct(ti, &ld) : nullptr;
          float* pt = slices > 1 ? &part[size_t(ti - t0) * tile_floats] : nullptr;
          for (int blk = 0; blk < blocks; blk++) {
            const float* init = first ? &padded_bias[size_t(blk) * kMR] : pt + blk * kMR * kNR;
            float* out;
            size_t ldo = kNR;
            if (!last) {
              out = pt + blk * kMR * kNR;
            } else if (dst && blk < full_blocks) {
              out = dst + ld * (size_t(blk) * kMR);
              ldo = ld;
            } else {
              out = &fin[size_t(blk) * kMR * kNR];
            }
            tile(nv, a.data.data() + (size_t(blk) * k + size_t(c0) * taps) * kMR, v, groups, init,
                 first ? 0 : kNR, out, ldo, last && relu);
            if (last && after && dst && blk < full_blocks)
              for (int r = 0; r < kMR; r++) activateRow(out + ldo * r, kNR, act);
          }
          if (!last) continue;
          const int r0 = dst ? full_blocks * kMR : 0;
          if (r0 >= m) continue;
          if (after)
            for (int r = r0; r < m; r++) activateRow(&fin[size_t(r) * kNR], w, act);
          src.store(ti, r0, m, &fin[size_t(r0) * kNR]);
        }
      }
    }
  });
}

namespace {

// B rows where they lie, kNR-column tiles of a matrix padded to whole tiles.
class DenseSource : public TileSource {
 public:
  DenseSource(int n, const float* b, size_t ldb, float* c, size_t ldc)
      : n_(n), b_(b), ldb_(ldb), c_(c), ldc_(ldc) {}
  int tiles() const override { return (n_ + kNR - 1) / kNR; }
  int width(int tile) const override { return std::min(kNR, n_ - tile * kNR); }
  BView rows(int tile, int c0, int, float*) const override {
    BView v;
    v.base = b_ + ldb_ * c0 + size_t(tile) * kNR;
    v.cs = ldb_;
    return v;
  }
  float* direct(int tile, size_t* ld) const override {
    *ld = ldc_;
    return c_ + size_t(tile) * kNR;
  }
  void store(int tile, int r0, int r1, const float* acc) const override {
    for (int r = r0; r < r1; r++)
      std::copy(acc + size_t(r - r0) * kNR, acc + size_t(r - r0 + 1) * kNR,
                c_ + ldc_ * r + size_t(tile) * kNR);
  }

 private:
  int n_;
  const float* b_;
  size_t ldb_;
  float* c_;
  size_t ldc_;
};

}  // namespace

void gemm_dense(const PackedA& a, int n, const float* b, size_t ldb, float* c, size_t ldc,
                const Option& opt) {
  const DenseSource src(n, b, ldb, c, ldc);
  gemm_tiles(a, a.k, 1, src, nullptr, Activation(), opt, 256);
}

}  // namespace ncnn
