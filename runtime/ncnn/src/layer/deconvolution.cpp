// Deconvolution: transposed convolution.
#include "deconv_common.h"

namespace ncnn {

class Deconvolution : public Layer {
 public:
  Deconvolution() { one_blob_only = true; }

  // Negative output padding or output size is refused with -1.
  int load_param(const ParamDict& pd) override { return p_.load(pd, false) ? 0 : -1; }

  int load_model(const ModelBin& mb) override {
    Mat weight;
    const int r = load_conv_weights(mb, p_.conv, p_.conv.num_output, &weight, &bias_);
    // A failed read returns its own code and skips the preparation, so weights_ is left untouched.
    return r != 0 ? r : prepare_deconv(p_, weight, &weights_);
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    return deconvolution(bottom, top, p_, weights_, bias_, opt);
  }

 private:
  // load_param must fill this first: load_model reads and prepares the weights by it.
  DeconvParams p_;
  DeconvWeights weights_;
  Mat bias_;
};

DEFINE_LAYER_CREATOR(Deconvolution)

}  // namespace ncnn
