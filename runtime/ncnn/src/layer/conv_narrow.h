#pragma once
// Stride-1 convolution of narrow pictures (4, 8 or 16 output columns: the last stages of a
// network), direct: one AVX-512 vector holds 16 output pixels, whole output rows of them, and
// 16 (or 8) outputs are summed at once, each weight broadcast from memory by the multiply-add
// itself. The input is copied once into padded planes; kernel rows that meet only padding for
// all of a vector's rows are skipped.
#include <vector>

#include "conv_common.h"

namespace ncnn {

struct ConvNarrowWeights {
  // Groups of 16 outputs, then one of 8 (zero-padded past the last output) if any are left,
  // each [inch][kernel_h][kernel_w][lanes].
  std::vector<float> data;
  int inch = 0, outch = 0;
};

// Whether a layer of these parameters could take this path (stride 1, no dilation, one group,
// a kernel of at most 7 x 7 and more than one tap: pointwise layers have their own).
bool conv_narrow_fits(const ConvParams& p);

// Whether it takes this output width (whole rows fill the vector's 16 lanes).
inline bool conv_narrow_pays(int outw) { return outw == 4 || outw == 8 || outw == 16; }

// weight: [outch][inch][kernel_h][kernel_w] as the .bin stores it.
void conv_narrow_pack(const float* weight, int outch, int inch, int taps, ConvNarrowWeights* out);

// Whether the CPU runs it (AVX-512).
bool conv_narrow_available();

// top (already shaped) = bias + conv(g.in), then p.activation. bias may be null;
// weights_finite allows skipping kernel rows that meet only zero padding.
void conv_narrow(const ConvGeometry& g, const ConvParams& p, const ConvNarrowWeights& w,
                 const float* bias, bool weights_finite, Mat& top, const Option& opt);

}  // namespace ncnn
