#pragma once
// Transposed convolution, shared by Deconvolution and DeconvolutionDepthWise.
#include "conv_common.h"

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

// Each input pixel scatters its kernel into the output; weights are laid out per group as
// [output channel][input channel][kh][kw]. The full output is then cut by the padding.
int deconvolution(const Mat& bottom, Mat& top, const DeconvParams& p, const Mat& weight,
                  const Mat& bias, const Option& opt);

}  // namespace ncnn
