#pragma once
// Parameters and kernels shared by the convolution-family layers.
#include <ncnn/layer.h>

#include "common.h"
#include "gemm.h"

namespace ncnn {

struct ConvParams {
  int num_output = 0;
  int kernel_w = 0, kernel_h = 0;
  int dilation_w = 1, dilation_h = 1;
  int stride_w = 1, stride_h = 1;
  int pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
  float pad_value = 0.f;
  int bias_term = 0;
  int weight_data_size = 0;
  int int8_scale_term = 0;
  int group = 1;
  Activation activation;

  // Reads the shared ids; false on values no network could use.
  bool load(const ParamDict& pd, bool with_group);
  // The padding actually applied to an input of w x h ("same" modes resolved).
  void resolve_padding(int w, int h, int* left, int* right, int* top, int* bottom) const;
};

// Loads weight (and bias, and int8 scales, dequantizing int8 weights) as the .bin lays them
// out; scale_count is how many per-output scales the int8 form carries.
int load_conv_weights(const ModelBin& mb, const ConvParams& p, int scale_count, Mat* weight,
                      Mat* bias);

// Where a convolution's input meets its kernel: the input as a 3-D blob (1-D and 2-D inputs
// become single-pixel channels or one plane), the padding and the output size.
struct ConvGeometry {
  Mat in;
  int pl = 0, pr = 0, pt = 0, pb = 0, outw = 0, outh = 0;
};
// False when the input's channels do not fit the weights or the kernel does not fit the
// padded input.
bool conv_geometry(const Mat& bottom, const ConvParams& p, ConvGeometry* g);

// Each group's rows of the weights, packed for the GEMM.
int pack_conv_groups(const ConvParams& p, const Mat& weight, std::vector<PackedA>* packed);

// All groups of a convolution through the GEMM into top (already shaped): bias, the
// weights' product over the input (pad_value outside the picture), then the activation.
// weights_finite allows skipping products with zero padding (which would otherwise turn an
// infinite weight into NaN as a plain product does).
void conv_groups_gemm(const ConvGeometry& g, const ConvParams& p,
                      const std::vector<PackedA>& packed, const Mat& bias, Mat& top,
                      const Option& opt, bool weights_finite = false);

bool all_finite(const Mat& m);

}  // namespace ncnn
