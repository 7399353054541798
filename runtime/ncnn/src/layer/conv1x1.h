#pragma once
// Pointwise (1x1) convolution, direct: 16 pixels per AVX-512 vector, 16 (or 8) outputs at
// once, over each channel as one flat run, each weight broadcast from memory by the
// multiply-add itself. Faster than the GEMM's tiles at every size measured (16 to 1024 input
// channels), the short products most (16 or 40 weights per output pay no tile's fixed costs).
#include "conv_common.h"
#include "direct_kernels.h"

namespace ncnn {

// Whether a layer of these parameters could take this path (1x1, stride 1, unpadded, one
// group).
bool conv1x1_fits(const ConvParams& p, int inch);

// Whether the CPU runs it (AVX-512).
bool conv1x1_available();

// out = bias + weights * in, then act, over n pixels: input channel c at in + c * ics, output
// channel o at out + o * ocs. w packed by pack_direct with one tap. bias may be null.
void pointwise(const float* in, size_t ics, size_t n, const DirectWeights& w, const float* bias,
               const Activation& act, float* out, size_t ocs, const Option& opt);

// top (already shaped) = bias + weights * in, then p.activation. bias may be null.
void conv1x1(const Mat& in, const ConvParams& p, const DirectWeights& w, const float* bias,
             Mat& top, const Option& opt);

}  // namespace ncnn
