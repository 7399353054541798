#pragma once
// Sliding windows (depthwise convolution, pooling) over one channel padded once into a scratch
// plane. The plane is split into its stride phases (rows and columns by their remainder modulo
// the stride), so every kernel tap is one fixed offset from the output's index in a flat grid
// of `stride` floats per row: a whole channel of short rows is one long run of outputs in full
// vectors, and the few columns past the output width are dropped when the rows are written out.
#include <cstddef>
#include <vector>

#include "common.h"

namespace ncnn {

struct FlatWindow {
  int w = 0, h = 0, pl = 0, pt = 0;  // the input and its padding before it
  int sw = 1, sh = 1;                // stride
  int outw = 0, outh = 0;
  int stride = 0;             // floats per row of every phase plane and of the flat output grid
  int phase_rows = 0;         // rows per phase plane
  std::vector<int> phase_at;  // where phase (row phase * sw + column phase) starts; -1: unused
  std::vector<int> tap_at;    // each tap's offset from the output index, row-major over the kernel
  int reach = 0;              // phase rows from an output row's to one past the lowest it reads
  size_t size = 0;            // floats in the scratch plane, slack for the vector tails included

  // For a kw x kh kernel (dilation dw, dh; stride sw, sh) over a w x h input padded by
  // pl, pr, pt, pb with pad_value, with outw x outh outputs (as the layer computed them).
  FlatWindow(int w, int h, int pl, int pr, int pt, int pb, int kw, int kh, int dw, int dh, int sw,
             int sh, int outw, int outh, float pad_value);

  // False where the padding makes the plane much larger than the input (the layers then take
  // their clipped-window loops instead of allocating it).
  bool fits() const { return ok_; }

  // This thread's scratch plane, its padding already in place: only the picture's cells
  // change from one channel to the next.
  float* plane() const;
  // Copies rows [r0, r1) of every phase of one channel (w x h, rows of w floats) into the
  // picture's cells of plane.
  void load(const float* in, float* plane, int r0, int r1) const;

 private:
  void loadPhase(const float* in, float* plane, int a, int rb, int re) const;

  bool ok_ = false;
  float pad_value_ = 0.f;
  unsigned long long id_ = 0;  // tells this layout's plane from an earlier one
};

// Rows of a picture split by column parity at stride 2: input column x of each of the rows
// (src_stride apart) goes to column (x + pl) / 2 of d0 (even x + pl) or d1 (odd), whose rows
// are dst_stride apart.
void split_columns(const float* src, size_t src_stride, int w, int rows, int pl, float* d0,
                   float* d1, size_t dst_stride);

// dst rows (dst_stride apart) = the first width floats of src rows (src_stride apart).
void copy_rows(const float* src, size_t src_stride, float* dst, size_t dst_stride, int width,
               int rows);

// Over i < n, with src readable 16 floats past its last element, and dst writable 8 floats
// past it where n < 8:
// dst[i] = act(bias + sum_t k[t] * src[i + tap[t]]), the taps summed in order.
void flat_fma(const float* src, const int* tap, const float* k, int taps, float bias, size_t n,
              float* dst, const Activation& act);
// dst[i] = max(-FLT_MAX, src[i + tap[t]] for all t); NaN inputs are skipped as std::max skips them.
void flat_max(const float* src, const int* tap, int taps, size_t n, float* dst);

// Fills out (outw x outh, rows of outw floats) from the flat grid, where run(first, n, dst)
// computes the flat outputs [first, first + n) into dst. Wide rows are computed in place, one
// at a time; narrow ones in blocks of rows through a small buffer, dropping the columns past
// the output width. With in, the plane's rows are loaded from it just before the outputs that
// read them, so that they are still in the first-level cache.
template <typename Run>
void flat_rows(const FlatWindow& fw, const float* in, float* plane, float* out, Run run) {
  int loaded = 0;
  auto need = [&](int y1) {
    const int r1 = std::min(fw.phase_rows, y1 - 1 + fw.reach);
    if (in && r1 > loaded) fw.load(in, plane, loaded, r1);
    loaded = std::max(loaded, r1);
  };
  if (fw.outw >= 64) {
    for (int y = 0; y < fw.outh; y++) {
      need(y + 1);
      run(size_t(y) * fw.stride, fw.outw, out + size_t(y) * fw.outw);
    }
    return;
  }
  // Blocks small enough for the buffer to stay in the first-level cache.
  const int rows = std::max(1, 2048 / fw.stride);
  float* tmp = thread_scratch(kScratchFlatRows, size_t(rows) * fw.stride + 8);
  for (int y0 = 0; y0 < fw.outh; y0 += rows) {
    const int y1 = std::min(fw.outh, y0 + rows);
    need(y1);
    run(size_t(y0) * fw.stride, size_t(y1 - y0 - 1) * fw.stride + fw.outw, tmp);
    copy_rows(tmp, fw.stride, out + size_t(y0) * fw.outw, fw.outw, fw.outw, y1 - y0);
  }
}

}  // namespace ncnn
