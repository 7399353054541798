#pragma once
// Stride-1 convolution of narrow pictures (4, 8 or 16 output columns: the last stages of a
// network), direct: one AVX-512 vector holds 16 output pixels, whole output rows of them, and
// 16 (or 8) outputs are summed at once, each weight broadcast from memory by the multiply-add
// itself. The input is copied once into padded planes; kernel rows that meet only padding for
// all of a vector's rows are skipped. Layers with at most 8 outputs (detection heads) take
// pictures of any width, as a flat run of output pixels over the padded rows; up to 4 of them
// over a picture padded to its own size run straight from the input instead, in bands of rows.
#include "conv_common.h"
#include "direct_kernels.h"

namespace ncnn {

// Whether a layer of these parameters could take this path (stride 1, no dilation, one group,
// a kernel of at most 7 x 7 and more than one tap: pointwise layers have their own).
bool conv_narrow_fits(const ConvParams& p);

// Whether whole output rows of this width fill a vector's 16 lanes.
inline bool conv_narrow_rows_fill(int outw) { return outw == 4 || outw == 8 || outw == 16; }

// Whether it takes outputs this wide and this many: whole rows that fill the vector, or at
// most 16 outputs at any width.
inline bool conv_narrow_pays(int outw, int outch) {
  return conv_narrow_rows_fill(outw) || outch <= 16;
}

// Whether it then takes them as flat runs of pixels (rows padded to the input's padded width;
// up to 8 outputs at once, over 8 as two such runs, which is better than a vector of rows with
// 16 or 8 outputs when there are few of them).
inline bool conv_narrow_flat(int outw, int outch) {
  return outch <= 4 || (outch <= 16 && !conv_narrow_rows_fill(outw));
}

// Whether it goes before the Winograd path: 9 to 16 outputs as flat runs over at least four
// times as many inputs (a detector's context-module layers), where the transforms of the input
// cost more than the few outputs save. (With fewer inputs, e.g. 16 -> 16, Winograd is faster.)
inline bool conv_narrow_first(int outw, int inch, int outch) {
  return outch > 8 && outch <= 16 && inch >= 4 * outch && conv_narrow_flat(outw, outch);
}
// Whether up to 4 outputs (a detection head's scores) of a picture padded to its own size (zero
// padding, finite weights) run straight from the input, several rows at once, instead of as
// flat runs over a padded copy: over 16 inputs or more, where whole rows of vectors waste at
// most a fifth of their lanes (64 -> 2 at 40x40: 0.14 -> 0.09 ms inside the detector; at 20x20
// no faster). With more outputs the flat runs already make several multiply-adds a load and
// the lanes past the row cost more than the copy saves; with few inputs the copy is cheap and
// the bands' own work weighs more (2 -> 1 and 4 -> 2 at 32x32 and 64x64 ran slower).
inline bool conv_narrow_same(int outw, int inch, int outch) {
  return outch <= 4 && inch >= 16 && outw >= 16 && 4 * 16 * ((outw + 15) / 16) <= 5 * outw;
}
// Whether the CPU runs it (AVX-512).
bool conv_narrow_available();

// top (already shaped) = bias + conv(g.in), then p.activation. w packed by pack_direct with
// kernel_w * kernel_h taps. bias may be null; weights_finite allows skipping kernel rows that
// meet only zero padding.
void conv_narrow(const ConvGeometry& g, const ConvParams& p, const DirectWeights& w,
                 const float* bias, bool weights_finite, Mat& top, const Option& opt);

}  // namespace ncnn
