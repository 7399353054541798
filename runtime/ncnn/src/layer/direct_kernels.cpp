/*
 * Lays convolution weights out in the lane-interleaved groups the kernels read, then describes
 * each group by pointers into those weights, the biases and the output; both functions step by
 * direct_lanes, so their offsets agree.
 */
#include "direct_kernels.h"

namespace ncnn {

void pack_direct(const float* weight, int outch, int inch, int taps, DirectWeights* out) {
  out->inch = inch;
  out->outch = outch;
  // Rounded up to whole eights: 20 outputs take a group of 16 and one of 8, whose last 4 lanes
  // stay zero.
  out->data.assign(size_t(outch + 7) / 8 * 8 * inch * taps, 0.f);
  float* d = out->data.data();
  for (int o0 = 0; o0 < outch;) {
    const int lanes = direct_lanes(outch - o0);
    for (int c = 0; c < inch; c++)
      for (int t = 0; t < taps; t++)
        for (int j = 0; j < lanes; j++, d++)
          if (o0 + j < outch) *d = weight[(size_t(o0 + j) * inch + c) * taps + t];
    o0 += lanes;
  }
}

std::vector<DirectGroup> direct_groups(const DirectWeights& w, int taps, const float* bias,
                                       float* out, size_t ocs) {
  std::vector<DirectGroup> groups;
  size_t off = 0;
  for (int o0 = 0; o0 < w.outch;) {
    const int lanes = direct_lanes(w.outch - o0);
    DirectGroup g;
    g.wt = w.data.data() + off;
    g.bias = bias ? bias + o0 : nullptr;
    g.out = out + ocs * o0;
    g.ocs = ocs;
    g.lanes = lanes;
    g.count = std::min(lanes, w.outch - o0);
    groups.push_back(g);
    off += size_t(lanes) * w.inch * taps;
    o0 += lanes;
  }
  return groups;
}

}  // namespace ncnn
