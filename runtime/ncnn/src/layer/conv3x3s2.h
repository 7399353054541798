#pragma once
// 3x3 stride-2 convolution with up to 256 input channels, direct: 16 output pixels per
// AVX-512 vector, 16 (or 8) outputs at once, the input columns split by parity in registers.
// No padded or phase-split copy of the input is made, and each call covers a whole output row,
// so short products (27 weights per output on a colour picture) do not pay a GEMM tile's
// fixed costs.
#include "conv_common.h"
#include "direct_kernels.h"

namespace ncnn {

// Whether a layer of these parameters could take this path (3x3, stride 2, no dilation, one
// group, at most 256 input channels, zero padding, finite weights).
bool conv3x3s2_fits(const ConvParams& p, int inch, bool weights_finite);

// Whether it pays for this output width: narrow rows leave too many of a vector's 16 lanes
// idle (8 columns fill them two rows at a time).
inline bool conv3x3s2_pays(int outw) { return outw == 8 || outw * 2 > (outw + 15) / 16 * 16; }

// Whether the CPU runs it (AVX-512).
bool conv3x3s2_available();

// top (already shaped) = bias + conv(g.in), then p.activation. w packed by pack_direct with 9
// taps. bias may be null.
void conv3x3s2(const ConvGeometry& g, const ConvParams& p, const DirectWeights& w,
               const float* bias, Mat& top, const Option& opt);

}  // namespace ncnn
