#pragma once
// Depthwise 3x3 convolution, one channel at a time, read straight from the unpadded input
// (AVX-512): at stride 1 padded by one on every side, rows of 64 and more two output rows at a
// time (the four input rows they read loaded once for both), narrower channels as one flat
// run of outputs in whole vectors, each tap one fixed offset away; the taps that cross a
// border are masked to the pad value. At stride 2 each row of 16 outputs takes two loads per
// input row, split into even and odd columns in registers. Wide rows and stride 2 prefetch
// the input rows ahead. Bias and the clamping activations are applied as the sums are stored,
// so every output is written once and every input read from the cache a few times.
#include "conv_common.h"

namespace ncnn {

// Whether a depthwise layer of these parameters and padding takes this path on this CPU.
bool depthwise3x3_fits(const ConvParams& p, int pl, int pr, int pt, int pb);

// One channel: out (outw x outh) = act(bias + in (w x h) * kernel), padded by pl and pt before
// the picture (stride 1: by one on every side, outw = w, outh = h). Where the kernel
// prefetches ahead of its loads, it does so on into the channels the caller runs next:
// readable floats from in on are the caller's; follows: the channel before was run just
// before, so its prefetches already reached into this one.
void depthwise3x3(const float* in, int w, int h, const float* kernel, float bias, float* out,
                  int outw, int outh, const ConvParams& p, int pl, int pt, const Activation& act,
                  size_t readable, bool follows);

}  // namespace ncnn
