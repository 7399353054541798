#pragma once
// Transposed convolution, shared by Deconvolution and DeconvolutionDepthWise.
#include <vector>

#include "conv_common.h"
#include "direct_kernels.h"

namespace ncnn {

struct DeconvParams {
  ConvParams conv;
  int output_pad_right = 0, output_pad_bottom = 0, output_w = 0, output_h = 0;

  bool load(const ParamDict& pd, bool with_group) {
    if (!conv.load(pd, with_group)) return false;
    output_pad_right = pd.get(18, 0);
    output_pad_bottom = pd.get(19, output_pad_right);
    output_w = pd.get(20, 0);
    output_h = pd.get(21, output_w);
    return output_pad_right >= 0 && output_pad_bottom >= 0 && output_w >= 0 && output_h >= 0;
  }
};

// The weights as the layer runs them. Groups with many input channels compute every kernel
// tap of every output as one row of a product over the input pixels (a 1x1 convolution to
// outputs x taps channels), whose rows are then added into the output at their taps' places;
// groups with few input channels (depthwise) add each input row straight into the output. A
// 2x2 stride-2 kernel over the whole output stores the product's rows interleaved into the
// output rows as it computes them, and a 4x4 stride-2 one padded by 1 sums each output row
// straight from its input rows by the output's phases, where the pointwise kernel runs.
struct DeconvWeights {
  Mat raw;  // as the .bin lays them out: per group [output][input][kh][kw]
  // Per group, for the product: rows (output * taps + tap), columns the group's inputs.
  std::vector<PackedA> packed;
  std::vector<DirectWeights> direct;
  // Per group, for a 4x4 stride-2 kernel: [outputs / 4][kh][input][kw][4 outputs], the outputs
  // zero-padded to fours.
  std::vector<std::vector<float>> quads;
};

// Whether a group of this many input channels takes the product.
bool deconv_uses_product(int inputs_per_group);

// Keeps weight and prepares the product's forms when the layer takes it. -1 when the weight
// count does not fit the outputs, kernel and groups.
int prepare_deconv(const DeconvParams& p, const Mat& weight, DeconvWeights* out);

// Each input pixel scatters its kernel into the output; the full output is then cut by the
// padding (or to the requested output size).
int deconvolution(const Mat& bottom, Mat& top, const DeconvParams& p, const DeconvWeights& weight,
                  const Mat& bias, const Option& opt);

}  // namespace ncnn
