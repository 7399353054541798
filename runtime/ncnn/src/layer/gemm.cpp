#include "gemm.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {

namespace {

const int kMR = kGemmRows;
const int kNR = kGemmBlock;

// 0 portable, 1 AVX2/FMA, 2 AVX2/FMA with AVX-512's registers: what the CPU offers.
int cpuLevel() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? 2 : 1;
#else
  return 0;
#endif
}

const int g_max_level = cpuLevel();
int g_level = g_max_level;

// Where a kernel call reads A: the first row block at pa, the next ones `block` floats
// apart; group g's tap t0 + i at + 4 * (g * taps + t0 + i).
struct AView {
  const float* pa;
  size_t block;
  int taps;
};

// One tile of 4 * mb rows x (8 * nv) columns: out[r][j] = init[r][j] + sum over the view's
// rows of A[r][kk] * B[kk][j], where init is either a bias per row (init_ld 0) or a tile with
// row stride init_ld; out has row stride ldo; relu clamps the result at zero.
void tilePortable(int mb, int nv, const AView& a, const BView& v, int groups, const float* init,
                  size_t init_ld, float* out, size_t ldo, bool relu) {
  const int cols = 8 * nv;
  for (int b = 0; b < mb; b++) {
    float acc[kMR][kNR];
    for (int r = 0; r < kMR; r++)
      for (int j = 0; j < cols; j++)
        acc[r][j] = init_ld ? init[init_ld * (b * kMR + r) + j] : init[b * kMR + r];
    const float* pb = a.pa + a.block * b;
    for (int g = 0; g < groups; g++) {
      const float* bg = v.base + v.cs * g;
      const float* ag = pb + size_t(kMR) * (size_t(g) * a.taps + v.t0);
      for (int t = 0; t < v.nt; t++) {
        const float* br = v.off ? bg + v.off[t] : bg;
        const float* ar = ag + kMR * t;
        for (int r = 0; r < kMR; r++) {
          const float av = ar[r];
          for (int j = 0; j < cols; j++) acc[r][j] += av * br[j];
        }
      }
    }
    for (int r = 0; r < kMR; r++)
      for (int j = 0; j < cols; j++) {
        const float x = acc[r][j];
        out[ldo * (b * kMR + r) + j] = relu ? std::max(x, 0.f) : x;
      }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with MB row blocks x NV vectors of 8 columns held in registers (at most 12 sums
// with AVX2's 16 registers, 24 with AVX-512's 32). Dense: one B row per group, no offsets.
// The body is compiled once per instruction set.
#define PELMAR_TILE_KERNEL(NAME, TARGET)                                                           \
  template <int MB, int NV, bool Dense>                                                            \
  __attribute__((target(TARGET))) void NAME(const AView& a, const BView& v, int groups,            \
                                            const float* init, size_t init_ld, float* out,         \
                                            size_t ldo, bool relu) {                               \
    const int R = MB * kMR;                                                                        \
    __m256 c[R][NV];                                                                               \
    _Pragma("GCC unroll 12") for (int r = 0; r < R; r++)                                           \
        _Pragma("GCC unroll 3") for (int q = 0; q < NV; q++) c[r][q] =                             \
            init_ld ? _mm256_loadu_ps(init + init_ld * r + 8 * q) : _mm256_broadcast_ss(init + r); \
    const float* bg = v.base;                                                                      \
    const size_t cs = v.cs, ablock = a.block;                                                      \
    const int nt = Dense ? 1 : v.nt;                                                               \
    const size_t astep = Dense ? kMR : size_t(kMR) * a.taps;                                       \
    const float* ag = a.pa + (Dense ? 0 : size_t(kMR) * v.t0);                                     \
    for (int g = 0; g < groups; g++, bg += cs, ag += astep) {                                      \
      for (int t = 0; t < nt; t++) {                                                               \
        const float* br = Dense ? bg : bg + v.off[t];                                              \
        const float* ar = ag + kMR * t;                                                            \
        __m256 b[NV];                                                                              \
        _Pragma("GCC unroll 3") for (int q = 0; q < NV; q++) b[q] = _mm256_loadu_ps(br + 8 * q);   \
        _Pragma("GCC unroll 3") for (int k = 0; k < MB; k++)                                       \
            _Pragma("GCC unroll 4") for (int r = 0; r < kMR; r++) {                                \
          const __m256 av = _mm256_broadcast_ss(ar + ablock * k + r);                              \
          _Pragma("GCC unroll 3") for (int q = 0; q < NV; q++) c[k * kMR + r][q] =                 \
              _mm256_fmadd_ps(av, b[q], c[k * kMR + r][q]);                                        \
        }                                                                                          \
      }                                                                                            \
    }                                                                                              \
    const __m256 z = _mm256_setzero_ps();                                                          \
    _Pragma("GCC unroll 12") for (int r = 0; r < R; r++)                                           \
        _Pragma("GCC unroll 3") for (int q = 0; q < NV; q++)                                       \
            _mm256_storeu_ps(out + ldo * r + 8 * q, relu ? _mm256_max_ps(c[r][q], z) : c[r][q]);   \
  }

PELMAR_TILE_KERNEL(tileAvx2, "avx2,fma")
PELMAR_TILE_KERNEL(tileAvx512, "avx512f,avx512vl,avx2,fma")
#undef PELMAR_TILE_KERNEL

typedef void (*TileFn)(const AView&, const BView&, int, const float*, size_t, float*, size_t, bool);
template <bool Dense>
TileFn tileFn(int mb, int nv) {
  if (nv == 1)
    return mb == 3   ? tileAvx2<3, 1, Dense>
           : mb == 2 ? tileAvx2<2, 1, Dense>
                     : tileAvx2<1, 1, Dense>;
  if (nv == 3 && mb == 2) return tileAvx512<2, 3, Dense>;
  if (nv == 2 && mb == 2) return tileAvx512<2, 2, Dense>;
  return nv == 2 ? tileAvx2<1, 2, Dense> : tileAvx2<1, 3, Dense>;
}
#endif

// Row blocks per call for tiles of nv vectors: narrow tiles take several blocks at once so
// that enough independent sums are in flight; with AVX-512's registers wider tiles take two,
// which halves the loads of B per product.
int blocksPerCall(int nv) { return nv == 1 ? 3 : g_level >= 2 ? 2 : 1; }

void tile(int mb, int nv, const AView& a, const BView& v, int groups, const float* init,
          size_t init_ld, float* out, size_t ldo, bool relu) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_level >= 1) {
    const bool dense = a.taps == 1;  // then the view has no offsets
    return (dense ? tileFn<true>(mb, nv) : tileFn<false>(mb, nv))(a, v, groups, init, init_ld, out,
                                                                  ldo, relu);
  }
#endif
  tilePortable(mb, nv, a, v, groups, init, init_ld, out, ldo, relu);
}

}  // namespace

void set_simd_enabled(bool enabled) { g_level = enabled ? g_max_level : 0; }
bool simd_enabled() { return g_level >= 1; }
void set_simd_level(int level) { g_level = std::max(0, std::min(level, g_max_level)); }
int simd_level() { return g_level; }
int simd_max_level() { return g_max_level; }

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

void gemm_tiles(const PackedA& a, int groups, int taps, const TileSource& src, const float* bias,
                const Activation& act, const Option& opt, int slice_rows) {
  const int m = a.m, k = a.k;
  const int blocks = (m + kMR - 1) / kMR;
  const int ntiles = src.tiles();
  if (m <= 0 || ntiles <= 0 || groups <= 0 || taps <= 0 || k != groups * taps) return;
  const int slice = std::max(1, std::min(groups, slice_rows / taps));  // groups per slice
  const int slices = (groups + slice - 1) / slice;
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
  const size_t ablock = size_t(k) * kMR;
  parallel_for(threads, opt, [&](int th) {
    // This thread's buffers, kept from one call to the next. What a tile uses of them is
    // written in this call before it is read; columns past a narrow tile's width may hold
    // earlier values, which are dropped with the rest of those columns.
    float* part = thread_scratch(kScratchGemmPartial, slices > 1 ? size_t(chunk) * tile_floats : 0);
    float* fin = thread_scratch(kScratchGemmTile, tile_floats);
    float* buf = thread_scratch(kScratchGemmRows, size_t(slice) * taps * kNR);
    for (int ci = th; ci < chunks; ci += threads) {
      const int t0 = ci * chunk, t1 = std::min(ntiles, t0 + chunk);
      for (int s = 0; s < slices; s++) {
        const int g0 = s * slice, g1 = std::min(groups, g0 + slice);
        const bool first = s == 0, last = s == slices - 1;
        for (int ti = t0; ti < t1; ti++) {
          const int w = src.width(ti);
          const int nv = (w + 7) / 8;
          const BView v = src.rows(ti, g0, g1, buf);
          size_t ld = 0;
          float* dst = last ? src.direct(ti, &ld) : nullptr;
          float* pt = slices > 1 ? part + size_t(ti - t0) * tile_floats : nullptr;
          // Row blocks written in place, then the rest (all of them without a direct target, or
          // when an activation that is not a clamp is better applied to the whole tile at once).
          const int in_place = dst && !(after && act.type > 3) ? full_blocks : 0;
          for (int blk = 0; blk < blocks;) {
            const int limit = blk < in_place ? in_place : blocks;
            const int mb = std::min(blocksPerCall(nv), limit - blk);
            const float* init = first ? &padded_bias[size_t(blk) * kMR] : pt + blk * kMR * kNR;
            float* out;
            size_t ldo = kNR;
            if (!last) {
              out = pt + blk * kMR * kNR;
            } else if (blk < in_place) {
              out = dst + ld * (size_t(blk) * kMR);
              ldo = ld;
            } else {
              out = fin + size_t(blk) * kMR * kNR;
            }
            const AView av = {a.data.data() + size_t(blk) * ablock + size_t(g0) * taps * kMR,
                              ablock, taps};
            tile(mb, nv, av, v, (g1 - g0), init, first ? 0 : kNR, out, ldo, last && relu);
            if (last && after && blk < in_place)
              for (int r = 0; r < mb * kMR; r++) activateRow(out + ldo * r, 8 * nv, act);
            blk += mb;
          }
          if (!last) continue;
          const int r0 = in_place * kMR;
          if (r0 >= m) continue;
          if (after) activateRow(fin + size_t(r0) * kNR, (m - r0) * kNR, act);
          src.store(ti, r0, m, fin + size_t(r0) * kNR);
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
  BView rows(int tile, int g0, int, float*) const override {
    BView v;
    v.base = b_ + ldb_ * g0 + size_t(tile) * kNR;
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

void gemm_dense_batch(const PackedA* a, int count, int n, const float* b, size_t b_step, size_t ldb,
                      float* c, size_t c_step, size_t ldc, const Option& opt) {
  if (count <= 0 || n <= 0) return;
  const int m = a[0].m, k = a[0].k;
  bool same = true;
  for (int i = 1; i < count; i++) same = same && a[i].m == m && a[i].k == k;
  // Deep products walk k in slices through gemm_tiles; shallow ones need no partial sums,
  // so every tile goes straight to the kernel.
  if (!same || k > 256 || m <= 0 || k <= 0) {
    for (int j = 0; j < count; j++)
      gemm_dense(a[j], n, b + b_step * j, ldb, c + c_step * j, ldc, opt);
    return;
  }
  const int blocks = (m + kMR - 1) / kMR, full_blocks = m / kMR;
  const int ntiles = (n + kNR - 1) / kNR;
  const size_t ablock = size_t(k) * kMR;
  static const float kZero[3 * kMR] = {};
  parallel_for(count * ntiles, opt, [&](int job) {
    const int j = job / ntiles, ti = job % ntiles;
    const int nv = (std::min(kNR, n - ti * kNR) + 7) / 8;
    BView v;
    v.base = b + b_step * j + size_t(ti) * kNR;
    v.cs = ldb;
    float* dst = c + c_step * j + size_t(ti) * kNR;
    const float* pa = a[j].data.data();
    for (int blk = 0; blk < full_blocks;) {
      const int mb = std::min(blocksPerCall(nv), full_blocks - blk);
      const AView av = {pa + size_t(blk) * ablock, ablock, 1};
      tile(mb, nv, av, v, k, kZero, 0, dst + ldc * (size_t(blk) * kMR), ldc, false);
      blk += mb;
    }
    if (blocks > full_blocks) {
      float acc[kMR * kNR];
      const AView av = {pa + size_t(full_blocks) * ablock, ablock, 1};
      tile(1, nv, av, v, k, kZero, 0, acc, kNR, false);
      for (int r = full_blocks * kMR; r < m; r++)
        std::memcpy(dst + ldc * r, acc + size_t(r - full_blocks * kMR) * kNR,
                    sizeof(float) * size_t(8 * nv));
    }
  });
}

}  // namespace ncnn
