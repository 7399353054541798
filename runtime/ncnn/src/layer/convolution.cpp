// Convolution: dense 2-D convolution, optionally grouped, with fused bias and activation.
#include "conv_common.h"

namespace ncnn {

class Convolution : public Layer {
 public:
  Convolution() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override { return p_.load(pd, true) ? 0 : -1; }

  int load_model(const ModelBin& mb) override {
    const int r = load_conv_weights(mb, p_, p_.num_output, &weight_, &bias_);
    if (r != 0) return r;
    // Only the packed form is used from here on.
    const int packed = pack_conv_groups(p_, weight_, &packed_);
    weight_.release();
    return packed;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    ConvGeometry g;
    if (!conv_geometry(bottom, p_, &g)) return -1;
    top.create(g.outw, g.outh, p_.num_output, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    conv_groups_gemm(g, p_, packed_, bias_, top, opt);
    return 0;
  }

 private:
  ConvParams p_;
  Mat weight_, bias_;
  std::vector<PackedA> packed_;
};

DEFINE_LAYER_CREATOR(Convolution)

}  // namespace ncnn
