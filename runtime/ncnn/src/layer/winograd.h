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
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "conv1x1.h"
#include "conv_common.h"
#include "gemm.h"

namespace ncnn {

// A layer's transformed weights. Each of the three forms is four times the raw weights and a
// forward uses one of them (by the CPU and the picture's size), so each is packed the first
// time a forward needs it: the first from the raw weights (dropped then), any other from the
// values of a form already packed. Several extractors may run one net at once: packing
// happens once, under a lock; a packed form is read-only after.
class WinogradWeights {
 public:
  enum Form { kGemm = 1, kPointwise = 2, kGrouped = 4 };

  WinogradWeights() = default;
  WinogradWeights(const WinogradWeights&) = delete;
  WinogradWeights& operator=(const WinogradWeights&) = delete;
  ~WinogradWeights();

  // weight: [outch][inch][3][3] as the .bin stores it; forms packed before are dropped.
  void assign(const float* weight, int outch, int inch);
  bool empty() const { return inch_ == 0; }
  int inch() const { return inch_; }
  int outch() const { return outch_; }

  // 36 matrices [outch][inch], one per transformed position, for the packed GEMM.
  const std::vector<PackedA>& gemm() const {
    if (!(forms() & kGemm)) pack(kGemm);
    return u_;
  }
  // The same for the pointwise kernel (AVX-512).
  const std::vector<DirectWeights>& pointwise() const {
    if (!(forms() & kPointwise)) pack(kPointwise);
    return z_;
  }
  // The same in groups of 16 outputs (zero-padded), each group's 36 positions one after the
  // other, [group][36][inch][16]: one stream per group of outputs (AVX-512).
  const std::vector<float>& grouped() const {
    if (!(forms() & kGrouped)) pack(kGrouped);
    return f_;
  }

  int forms() const { return forms_.load(std::memory_order_acquire); }     // Form bits packed
  size_t bytes() const { return bytes_.load(std::memory_order_acquire); }  // of those forms

 private:
  // Where a form keeps position q's weights of output oc, input after input *step floats apart.
  float* run(Form form, int q, int oc, int* step) const;
  void pack(Form form) const;

  mutable std::mutex mutex_;        // held while a form is packed
  mutable std::vector<float> raw_;  // until the first form is packed
  int inch_ = 0, outch_ = 0;
  mutable std::vector<PackedA> u_;
  mutable std::vector<DirectWeights> z_;
  mutable std::vector<float> f_;
  mutable std::atomic<int> forms_{0};
  mutable std::atomic<size_t> bytes_{0};
};

// Bytes of transformed weights all layers of the process hold.
size_t winograd_bytes_held();

// Whether a 3x3 convolution of these sizes runs faster this way than by the direct product.
bool winograd_pays(const ConvParams& p, int inch, int outch, int outw, int outh);

// out (already shaped, outch channels) = bias + conv(in, weights) with padding pl / pt at the
// left / top (pad_value outside the picture), then p.activation. bias may be null.
void winograd_conv3x3(const Mat& in, const WinogradWeights& w, const float* bias, Mat& out,
                      const ConvParams& p, int pl, int pt, const Option& opt);

}  // namespace ncnn
