#pragma once
// Pointwise (1x1) convolution with padding (a classifier's last layer, padded by one): the
// padding adds a border of outputs that see no input, each its output's bias and activation;
// the inside is the plain pointwise product over the input.
#include "conv1x1.h"

namespace ncnn {

// Whether a layer of these parameters could take this path: 1x1, stride 1, one group, some
// padding (given pads, of zeros).
bool conv1x1_padded_fits(const ConvParams& p, int inch);

// top (already shaped: the input grown by g's pads) = bias + weights * in inside, the bias
// alone on the border, then p.activation. The weights must be finite (a product with the
// padding's zeros is then zero), w packed by pack_direct with one tap; bias may be null.
void conv1x1_padded(const ConvGeometry& g, const ConvParams& p, const DirectWeights& w,
                    const float* bias, Mat& top, const Option& opt);

}  // namespace ncnn
