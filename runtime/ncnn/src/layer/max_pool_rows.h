#pragma once
// One output row of a max pooling at horizontal stride 2 with windows up to 3 wide, straight
// from the input rows in AVX-512 registers: no padded copy of the rows, 16 outputs per vector.
#include <cstddef>

namespace ncnn {

// Whether the CPU runs it (AVX-512).
bool stride_two_max_rows_available();

// out[ox] for ox < outw: the maximum over the n rows from row on (stride floats apart) of the
// columns [2 * ox - pl, 2 * ox - pl + kw) that lie in [0, w); -FLT_MAX where there are none
// (n may be 0). kw is 1 to 3. NaN inputs are skipped as std::max(max, value) skips them.
void stride_two_max_row(const float* row, size_t stride, int n, int w, int pl, int kw, float* out,
                        int outw);

// Prefetches the columns [0, w) of the n rows from row on (stride floats apart) into the
// first-level cache. The addresses are only formed, never loaded, so they may lie anywhere.
void prefetch_rows(const float* row, size_t stride, int n, int w);

}  // namespace ncnn
