#pragma once
// The matrix product behind convolution: C = bias + A * B, with A (the weights) packed once
// when the network loads and B (the im2col matrix) never materialised. C is computed in
// tiles of 4 rows x 24 columns; a tile source says where each column tile's B rows lie (or
// copies them into a small buffer) and where its results go.
#include <cstddef>
#include <vector>

#include "common.h"

namespace ncnn {

const int kGemmRows = 4;    // rows of C per tile
const int kGemmBlock = 24;  // columns of C per tile

struct PackedA {
  // Rows in blocks of 4 ([m / 4][k][4], zero-padded): the kernel broadcasts 4 weights and
  // reads 24 B columns per step.
  std::vector<float> data;
  int m = 0, k = 0;
};

void pack_a(const float* a, int m, int k, PackedA* out);

// Where the rows of B for one column tile lie. B's k rows come in groups of `taps` rows (one
// input channel's kernel taps); a view may use only the taps [t0, t0 + nt) of each group (the
// others read nothing but zero padding for this tile, so their products are skipped). Row
// (group g, tap t0 + i) is the 24 floats at base + g * cs + off[i]; with one tap per group
// off is null.
struct BView {
  const float* base = nullptr;
  size_t cs = 0;
  const int* off = nullptr;
  int t0 = 0, nt = 1;
};

class TileSource {
 public:
  virtual ~TileSource() = default;
  virtual int tiles() const = 0;
  // Columns of C in the tile that are real (1..24); the kernel computes them rounded up to a
  // multiple of 8, and the rest are dropped.
  virtual int width(int tile) const = 0;
  // B's rows of the groups [g0, g1) for the tile: where they lie, or copied into buf (room
  // for (g1 - g0) * taps rows of 24 floats).
  virtual BView rows(int tile, int g0, int g1, float* buf) const = 0;
  // Where the tile's computed columns can be written in place (row r of C at the result +
  // r * *ld), or null when they must go through store().
  virtual float* direct(int tile, size_t* ld) const = 0;
  // Rows [r0, r1) of the tile's finished results, row r at acc + (r - r0) * 24.
  virtual void store(int tile, int r0, int r1, const float* acc) const = 0;
};

// C = bias + A * B, then the activation, for every tile of src. B has A.k = groups * taps
// rows. bias may be null. Tiles are split over opt.num_threads threads. The k range is walked
// in slices of whole groups of at most slice_rows rows, so that a tile's B rows stay in the
// first-level cache while every row block of A passes over them; several tiles share each
// slice of A, which then stays in the second-level cache.
void gemm_tiles(const PackedA& a, int groups, int taps, const TileSource& src, const float* bias,
                const Activation& act, const Option& opt, int slice_rows);

// Dense form: c[i * ldc + j] = sum_k A[i][k] * b[k * ldb + j] for j < n. b and c must hold
// whole tiles (n rounded up to 24 columns); c's rows past A.m are not written.
void gemm_dense(const PackedA& a, int n, const float* b, size_t ldb, float* c, size_t ldc,
                const Option& opt);

// count products of the same shape: c + c_step * i = a[i] * (b + b_step * i), each as
// gemm_dense; the products' tiles are shared out over the threads together.
void gemm_dense_batch(const PackedA* a, int count, int n, const float* b, size_t b_step, size_t ldb,
                      float* c, size_t c_step, size_t ldc, const Option& opt);

// Test hooks: false makes the kernels take the portable path even on AVX2/FMA machines.
void set_simd_enabled(bool enabled);
bool simd_enabled();
// 0 portable, 1 AVX2/FMA, 2 also AVX-512 (its registers, and 16-lane activations); clamped
// to what the CPU offers.
void set_simd_level(int level);
int simd_level();
int simd_max_level();

}  // namespace ncnn
