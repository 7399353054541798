// InnerProduct: a fully connected layer; a 2-D input whose rows have the layer's input width
// gets one product per row, anything else is flattened first.
#include <cblas.h>

#include "conv_common.h"
#include "direct_kernels.h"
#include "gemm.h"

namespace ncnn {

namespace {

// The weights for the per-row products, transposed: groups of 16 outputs (the last one
// zero-padded), each [num_input][16], so that a vector of 16 outputs takes one input at a time.
void packRows(const float* w, int no, int ni, std::vector<float>* out) {
  const int groups = (no + 15) / 16;
  out->assign(size_t(groups) * ni * 16, 0.f);
  for (int o = 0; o < no; o++)
    for (int i = 0; i < ni; i++)
      (*out)[(size_t(o / 16) * ni + i) * 16 + o % 16] = w[size_t(o) * ni + i];
}

#if defined(__x86_64__) && defined(__GNUC__)

struct RowsJob {
  const float* x;  // rows of ni inputs
  int ni, no;
  const float* wt;    // packRows' layout
  const float* bias;  // no of them, or null
  float* out;         // rows of no outputs
  int act;            // register_activation's
  float p0, p1;
};

// R rows from y by the G groups of 16 outputs from group g0: R * G sums in registers, the
// groups' weights (G * ni * 16 floats) read once per R rows.
template <int R, int G>
NCNN_AVX512 void rowBlock(const RowsJob& j, int y, int g0) {
  const __m512 zero = _mm512_setzero_ps(), p0 = _mm512_set1_ps(j.p0), p1 = _mm512_set1_ps(j.p1);
  __m512 acc[R][G];
  const int o0 = g0 * 16;
#pragma GCC unroll 4
  for (int g = 0; g < G; g++) {
    const int n = std::min(16, j.no - o0 - 16 * g);
    const __mmask16 m = n >= 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
    const __m512 b = j.bias ? _mm512_maskz_loadu_ps(m, j.bias + o0 + 16 * g) : zero;
#pragma GCC unroll 4
    for (int r = 0; r < R; r++) acc[r][g] = b;
  }
  const float* w = j.wt + size_t(g0) * j.ni * 16;
  const size_t gs = size_t(j.ni) * 16;
  const float* x = j.x + size_t(y) * j.ni;
  for (int i = 0; i < j.ni; i++, w += 16) {
    __m512 wv[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) wv[g] = _mm512_loadu_ps(w + gs * g);
#pragma GCC unroll 4
    for (int r = 0; r < R; r++) {
      const __m512 xv = _mm512_set1_ps(x[size_t(r) * j.ni + i]);
#pragma GCC unroll 4
      for (int g = 0; g < G; g++) acc[r][g] = _mm512_fmadd_ps(xv, wv[g], acc[r][g]);
    }
  }
#pragma GCC unroll 4
  for (int g = 0; g < G; g++) {
    const int n = std::min(16, j.no - o0 - 16 * g);
    const __mmask16 m = n >= 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1u);
#pragma GCC unroll 4
    for (int r = 0; r < R; r++) {
      const __m512 v = activate16(acc[r][g], j.act, p0, p1);
      _mm512_mask_storeu_ps(j.out + size_t(y + r) * j.no + o0 + 16 * g, m, v);
    }
  }
}

template <int G>
NCNN_AVX512 void rowsOfGroups(const RowsJob& j, int rows, int g0) {
  int y = 0;
  for (; y + 4 <= rows; y += 4) rowBlock<4, G>(j, y, g0);
  switch (rows - y) {
    case 3:
      return rowBlock<3, G>(j, y, g0);
    case 2:
      return rowBlock<2, G>(j, y, g0);
    case 1:
      return rowBlock<1, G>(j, y, g0);
    default:
      return;
  }
}

// Every row by every output: blocks of 4 groups (64 outputs, whose weights stay in the
// first-level cache for small inputs) over all rows, spread over the threads.
void productRows(const RowsJob& j, int rows, const Option& opt) {
  const int groups = (j.no + 15) / 16;
  const int blocks = (groups + 3) / 4;
  parallel_for(blocks, opt, [&](int bi) {
    const int g0 = bi * 4, g = std::min(4, groups - g0);
    if (g == 4) return rowsOfGroups<4>(j, rows, g0);
    if (g == 3) return rowsOfGroups<3>(j, rows, g0);
    if (g == 2) return rowsOfGroups<2>(j, rows, g0);
    rowsOfGroups<1>(j, rows, g0);
  });
}

#endif

}  // namespace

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
    const int r = load_conv_weights(mb, p_, p_.num_output, &weight_, &bias_);
    if (r == 0) packRows(weight_, p_.num_output, num_input_, &rows_weight_);
    return r;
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
#if defined(__x86_64__) && defined(__GNUC__)
      if (simd_level() >= 2) {
        const Activation& act = p_.activation;
        const RowsJob j = {static_cast<const float*>(bottom.data),
                           ni,
                           no,
                           rows_weight_.data(),
                           b,
                           out,
                           register_activation(act),
                           act.p0,
                           act.p1};
        productRows(j, rows, opt);
        if (j.act == 0) act.apply(out, size_t(rows) * no);
        return 0;
      }
#endif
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
  std::vector<float> rows_weight_;  // for the per-row products
};

DEFINE_LAYER_CREATOR(InnerProduct)

}  // namespace ncnn
