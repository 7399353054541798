#pragma once
// The matrix product behind convolution: C = bias + A * B, with A (the weights) packed once
// when the network loads, and B (the im2col matrix) never materialised: each block of 24
// output pixels is gathered from the input into a small buffer that stays in cache while
// every weight row block is applied to it.
#include <vector>

#include "common.h"

namespace ncnn {

struct PackedA {
  // Rows in blocks of 4 ([m / 4][k][4], zero-padded): the kernel broadcasts 4 weights and
  // reads 24 B columns per step.
  std::vector<float> data;
  int m = 0, k = 0;
};

void pack_a(const float* a, int m, int k, PackedA* out);

// B's rows come in groups of rows_per_group (one input channel's kernel taps). The packer
// fills buf with the rows of groups [g0, g1) for the columns [j0, j0 + width) and returns the
// layout it chose:
//   taps == 0: dense, buf[k][24], zeros past the last column;
//   taps > 0:  shifted, for kernels of `taps` columns at stride 1: one segment of
//              seg_stride floats per (channel, kernel row), and row (segment s, tap t) is
//              the 24 floats at buf + s * seg_stride + t * dilation. Taps of one kernel row
//              share their input row, so each input value is copied once, not once per tap.
// A packer may also leave buf alone and point *rows at B where it already lies (dense layout
// only): row kk is then the 24 floats at *rows + kk * row_stride (0: 24).
struct BLayout {
  int taps = 0, dilation = 1, seg_stride = 0, row_stride = 0;
};
typedef BLayout (*PackBFn)(const void* ctx, int j0, int width, int g0, int g1, float* buf,
                           const float** rows);

// c[i * ldc + j] = bias[i] + sum_k A[i][k] * B[k][j] for i < A.m, j < n, then the activation.
// bias may be null. Column blocks are split over opt.num_threads threads; the k range is
// walked in slices small enough for the B block to stay in the first-level cache.
// row_width > 0: the n columns are rows of that many output pixels, and no column block
// crosses a row (the last block of a row may be narrower).
void gemm_packed(const PackedA& a, int n, int row_width, int rows_per_group, PackBFn pack_b,
                 const void* ctx, const float* bias, float* c, size_t ldc, const Activation& act,
                 const Option& opt);

const int kGemmBlock = 24;

// Test hook: false makes the kernels take the portable path even on AVX2/FMA machines.
void set_simd_enabled(bool enabled);
bool simd_enabled();

}  // namespace ncnn
