// InnerProduct: a fully connected layer; a 2-D input whose rows have the layer's input width
// gets one product per row, anything else is flattened first.
#include <cblas.h>

#include "conv_common.h"

namespace ncnn {

class InnerProduct : public Layer {
 public:
  InnerProduct() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override {
    p_.num_output = pd.get(0, 0);
    p_.bias_term = pd.get(1, 0);
    p_.weight_data_size = pd.get(2, 0);
    p_.int8_scale_term = pd.get(8, 0);
    if (!p_.activation.load(pd.get(9, 0), pd.get(10, Mat()))) return -1;
    if (p_.num_output <= 0 || p_.weight_data_size <= 0 || p_.weight_data_size % p_.num_output != 0)
      return -1;
    num_input_ = p_.weight_data_size / p_.num_output;
    return 0;
  }

  int load_model(const ModelBin& mb) override {
    return load_conv_weights(mb, p_, p_.num_output, &weight_, &bias_);
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    const float* w = weight_;
    const float* b = bias_.empty() ? nullptr : static_cast<const float*>(bias_);
    const int no = p_.num_output, ni = num_input_;
    if (bottom.dims == 2 && bottom.w == ni) {
      const int rows = bottom.h;
      top.create(no, rows, 4u, opt.blob_allocator);
      if (top.empty()) return -100;
      float* out = top;
      for (int y = 0; y < rows; y++)
        for (int o = 0; o < no; o++) out[size_t(y) * no + o] = b ? b[o] : 0.f;
      cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, no, ni, 1.f,
                  static_cast<const float*>(bottom.data), ni, w, ni, 1.f, out, no);
      p_.activation.apply(out, size_t(rows) * no);
      return 0;
    }
    if (size_t(bottom.w) * bottom.h * bottom.d * bottom.c != size_t(ni)) return -1;
    Mat flat = bottom.reshape(ni, opt.workspace_allocator);
    if (flat.empty()) return -100;
    top.create(no, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    float* out = top;
    for (int o = 0; o < no; o++) out[o] = b ? b[o] : 0.f;
    cblas_sgemv(CblasRowMajor, CblasNoTrans, no, ni, 1.f, w, ni,
                static_cast<const float*>(flat.data), 1, 1.f, out, 1);
    p_.activation.apply(out, size_t(no));
    return 0;
  }

 private:
  ConvParams p_;
  int num_input_ = 0;
  Mat weight_, bias_;
};

DEFINE_LAYER_CREATOR(InnerProduct)

}  // namespace ncnn
