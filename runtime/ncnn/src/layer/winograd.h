#pragma once
// 3x3 stride-1 convolution by Winograd F(4x4, 3x3): each 6x6 input tile is transformed, the 36
// transformed positions are 36 independent channel products over the tiles, and each product
// tile is transformed back into a 4x4 output tile. About a quarter of the multiplications of the
// direct product, and no im2col gather. With AVX-512 the products run a group of 16 outputs at
// a time, all 36 positions of the group before its outputs are transformed: each group's
// weights are read as one stream, once per pass (fetched ahead of the products, as they come
// from memory inside a network), and the group's products stay in the cache. Over large
// pictures each position's product over all outputs is a pointwise convolution over the tiles
// (AVX-512), otherwise the packed GEMM.
#include <vector>

#include "conv1x1.h"
#include "conv_common.h"
#include "gemm.h"

namespace ncnn {

struct WinogradWeights {
  std::vector<PackedA> u;        // 36 matrices [outch][inch], one per transformed position
  std::vector<DirectWeights> z;  // the same for the pointwise kernel (AVX-512)
  // The same in groups of 16 outputs (zero-padded), each group's 36 positions one after the
  // other, [group][36][inch][16]: one stream per group of outputs (AVX-512).
  std::vector<float> f;
  int inch = 0, outch = 0;
};

// weight: [outch][inch][3][3] as the .bin stores it.
void winograd_pack(const float* weight, int outch, int inch, WinogradWeights* out);

// Whether a 3x3 convolution of these sizes runs faster this way than by the direct product.
bool winograd_pays(const ConvParams& p, int inch, int outch, int outw, int outh);

// out (already shaped, outch channels) = bias + conv(in, weights) with padding pl / pt at the
// left / top (pad_value outside the picture), then p.activation. bias may be null.
void winograd_conv3x3(const Mat& in, const WinogradWeights& w, const float* bias, Mat& out,
                      const ConvParams& p, int pl, int pt, const Option& opt);

}  // namespace ncnn
