/*
 * Computes the unpadded product into a workspace blob, then builds each output channel from it,
 * framed by one constant value. The product must be complete before the second step, whose jobs
 * read it.
 */
#include "conv1x1_padded.h"

#include <cstring>

namespace ncnn {

bool conv1x1_padded_fits(const ConvParams& p, int inch) {
  // Negative pads are refused: ConvParams uses them to request computed padding.
  const bool padded = p.pad_left > 0 || p.pad_right > 0 || p.pad_top > 0 || p.pad_bottom > 0;
  return p.kernel_w == 1 && p.kernel_h == 1 && p.stride_w == 1 && p.stride_h == 1 &&
         p.dilation_w == 1 && p.dilation_h == 1 && p.group == 1 && padded && p.pad_left >= 0 &&
         p.pad_right >= 0 && p.pad_top >= 0 && p.pad_bottom >= 0 && p.pad_value == 0.f && inch >= 1;
}

void conv1x1_padded(const ConvGeometry& g, const ConvParams& p, const DirectWeights& w,
                    const float* bias, Mat& top, const Option& opt) {
  const Mat& in = g.in;
  const int iw = in.w, ih = in.h, outw = top.w, outh = top.h, outch = top.c;
  // The inside, as one flat run of pixels per channel, then copied into place.
  Mat inside(iw, ih, outch, 4u, opt.workspace_allocator);
  if (inside.empty()) return;
  pointwise(static_cast<const float*>(in.data), in.cstep, size_t(iw) * ih, w, bias, p.activation,
            static_cast<float*>(inside.data), inside.cstep, opt);
  parallel_for(outch, opt, [&](int q) {
    // The border pixels of a channel share one value, so the activation runs on it once.
    float border = bias ? bias[q] : 0.f;
    p.activation.apply(&border, 1);
    float* d = channel_ptr(top, q);
    const float* s = channel_ptr(inside, q);
    for (int y = 0; y < outh; y++) {
      float* row = d + size_t(outw) * y;
      // With pt 1 and ih 7, output rows 0 and 8 map to -1 and 7, both outside the input, and
      // become all border.
      const int sy = y - g.pt;
      if (sy < 0 || sy >= ih) {
        std::fill(row, row + outw, border);
        continue;
      }
      std::fill(row, row + g.pl, border);
      std::memcpy(row + g.pl, s + size_t(iw) * sy, sizeof(float) * size_t(iw));
      std::fill(row + g.pl + iw, row + outw, border);
    }
  });
}

}  // namespace ncnn
