// Convolution: dense 2-D convolution, optionally grouped, with fused bias and activation.
#include "conv1x1.h"
#include "conv1x1_padded.h"
#include "conv3x3s2.h"
#include "conv_common.h"
#include "conv_narrow.h"
#include "fusion.h"
#include "winograd.h"

namespace ncnn {

class Convolution : public Layer, public ActivationFusion, public PixelLayer {
 public:
  Convolution() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override { return p_.load(pd, true) ? 0 : -1; }

  int load_model(const ModelBin& mb) override {
    const int r = load_conv_weights(mb, p_, p_.num_output, &weight_, &bias_);
    if (r != 0) return r;
    // Only the packed form is used from here on.
    const int packed = pack_conv_groups(p_, weight_, &packed_);
    finite_ = all_finite(weight_);
    const int taps = p_.kernel_w * p_.kernel_h;
    const int inputs = p_.weight_data_size / p_.num_output / taps;  // per output, one group
    // 3x3 layers with enough channels may also run by Winograd (any picture size here);
    // forward picks by the actual size, and packs the transformed form it takes.
    if (packed == 0 && winograd_pays(p_, inputs, p_.num_output, 4096, 4096))
      wino_.assign(weight_, p_.num_output, inputs);
    // Layers the direct AVX-512 kernels can take (3x3 stride 2, stride 1 with narrow rows or
    // few outputs, pointwise) also keep their forms; forward picks by the actual size and CPU.
    if (packed == 0 && conv3x3s2_fits(p_, inputs, finite_))
      pack_direct(weight_, p_.num_output, inputs, 9, &s2_);
    if (packed == 0 && conv_narrow_fits(p_))
      pack_direct(weight_, p_.num_output, inputs, taps, &narrow_);
    if (packed == 0 && (conv1x1_fits(p_, inputs) || (conv1x1_padded_fits(p_, inputs) && finite_)))
      pack_direct(weight_, p_.num_output, inputs, 1, &pw_);
    weight_.release();
    return packed;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    return run(bottom, top, p_, opt);
  }

  // Pixel by pixel where forward() takes the pointwise kernel: each pixel's sums in the same
  // order wherever a run of pixels starts or ends.
  int pixel_channels(int inch, int w, int h) const override {
    return conv1x1_fits(p_, inch) && pick(p_, inch, w, h) == Path::kPointwise ? p_.num_output : 0;
  }
  int forward_pixels(const float* in, size_t ics, int inch, size_t n, float* out, size_t ocs,
                     const Option& opt) const override {
    if (!conv1x1_fits(p_, inch) || pw_.data.empty() || inch != pw_.inch || !conv1x1_available() ||
        out == in)
      return -1;
    pointwise(in, ics, n, pw_, bias_.empty() ? nullptr : static_cast<const float*>(bias_),
              p_.activation, out, ocs, opt);
    return 0;
  }

  bool can_fuse(int activation_type) const override {
    return p_.activation.type == 0 && activation_type == kActivationSwish;
  }
  int forward_fused(const Mat& bottom, Mat& top, int activation_type,
                    const Option& opt) const override {
    if (!can_fuse(activation_type)) return -1;
    ConvParams p = p_;
    p.activation.type = activation_type;
    return run(bottom, top, p, opt);
  }

 private:
  // The kernels in order of preference, each where it fits and pays.
  enum class Path { kNarrowFirst, kWinograd, kS2, kNarrow, kPadded1x1, kPointwise, kGemm };

  Path pick(const ConvParams& p, int inch, int outw, int outh) const {
    const bool narrow = !narrow_.data.empty() && inch == narrow_.inch && conv_narrow_available() &&
                        conv_narrow_pays(outw, p.num_output);
    if (narrow && conv_narrow_first(outw, inch, p.num_output)) return Path::kNarrowFirst;
    if (!wino_.empty() && inch == wino_.inch() && winograd_pays(p, inch, p.num_output, outw, outh))
      return Path::kWinograd;
    if (!s2_.data.empty() && inch == s2_.inch && conv3x3s2_available() && conv3x3s2_pays(outw))
      return Path::kS2;
    if (narrow) return Path::kNarrow;
    if (!pw_.data.empty() && inch == pw_.inch && conv1x1_available())
      return conv1x1_padded_fits(p, pw_.inch) ? Path::kPadded1x1 : Path::kPointwise;
    return Path::kGemm;
  }

  int run(const Mat& bottom, Mat& top, const ConvParams& p, const Option& opt) const {
    ConvGeometry g;
    if (!conv_geometry(bottom, p, &g)) return -1;
    top.create(g.outw, g.outh, p.num_output, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    const float* b = bias_.empty() ? nullptr : static_cast<const float*>(bias_);
    switch (pick(p, g.in.c, g.outw, g.outh)) {
      case Path::kNarrowFirst:
      case Path::kNarrow:
        conv_narrow(g, p, narrow_, b, finite_, top, opt);
        return 0;
      case Path::kWinograd:
        winograd_conv3x3(g.in, wino_, b, top, p, g.pl, g.pt, opt);
        return 0;
      case Path::kS2:
        conv3x3s2(g, p, s2_, b, top, opt);
        return 0;
      case Path::kPadded1x1:
        conv1x1_padded(g, p, pw_, b, top, opt);
        return 0;
      case Path::kPointwise:
        conv1x1(g.in, p, pw_, b, top, opt);
        return 0;
      case Path::kGemm:
        break;
    }
    conv_groups_gemm(g, p, packed_, bias_, top, opt, finite_);
    return 0;
  }

  ConvParams p_;
  Mat weight_, bias_;
  std::vector<PackedA> packed_;
  WinogradWeights wino_;
  DirectWeights s2_, narrow_, pw_;
  bool finite_ = false;
};

DEFINE_LAYER_CREATOR(Convolution)

}  // namespace ncnn
