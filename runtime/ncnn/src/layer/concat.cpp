// Concat: joins blobs of equal shape except along one axis.
#include <cstring>
#include <utility>
#include <vector>

#include "common.h"
#include "fusion.h"

namespace ncnn {

// Joins blobs of 4-byte elements along one axis into a newly created output. forward checks each
// input against the first while summing the joined axis, creates the output, and only then copies:
// whole planes when channels are joined, interleaved runs within each channel otherwise.
// joins_channels tests, without copying, whether a join is a plain stacking of channels.
class Concat : public Layer, public ChannelJoin {
 public:
  int load_param(const ParamDict& pd) override {
    axis_ = pd.get(0, 0);
    return 0;
  }

  int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
              const Option& opt) const override {
    if (bottoms.empty() || tops.size() != 1) return -1;
    const int dims = bottoms[0].dims;
    // A negative axis counts back from the end: -1 on three dimensions becomes 2.
    const int axis = axis_ < 0 ? axis_ + dims : axis_;
    if (axis < 0 || axis >= dims) return -1;
    std::vector<int> shape = outer_shape(bottoms[0]);
    int total = 0;
    for (const Mat& b : bottoms) {
      std::vector<int> s = outer_shape(b);
      if (b.dims != dims || b.elemsize != 4) return -1;
      for (int k = 0; k < dims; k++)
        if (k != axis && s[k] != shape[k]) return -1;
      total += s[axis];
    }
    shape[axis] = total;
    Mat& top = tops[0];
    create_outer(top, shape, opt.blob_allocator);
    if (top.empty()) return -100;
    const bool channel_axis = dims >= 3 && axis == 0;
    if (channel_axis) {
      // Each output channel's source: a parser's joins are tens of megabytes, copied by all
      // the threads.
      std::vector<std::pair<const Mat*, int>> source;
      for (const Mat& b : bottoms)
        for (int q = 0; q < b.c; q++) source.emplace_back(&b, q);
      // Only axis 0 may differ between the inputs here, so the output's plane size fits each
      // source plane too.
      const size_t n = plane_size(top);
      parallel_for(int(source.size()), opt, [&](int q) {
        memcpy(channel_ptr(top, q), channel_ptr(*source[size_t(q)].first, source[size_t(q)].second),
               n * sizeof(float));
      });
      return 0;
    }
    // Inside each channel the plane is contiguous: copy runs of (axis size x inner) elements.
    const int first = dims >= 3 ? 1 : 0;
    // Two 3-dim blobs of height 4 and widths 3 and 5, joined on axis 2, give outer 4, inner 1 and
    // runs 3 and 5: each output row takes 3 floats, then 5.
    size_t outer = 1, inner = 1;
    for (int k = first; k < axis; k++) outer *= size_t(shape[k]);
    for (int k = axis + 1; k < dims; k++) inner *= size_t(shape[k]);
    std::vector<size_t> runs;
    for (const Mat& b : bottoms) runs.push_back(size_t(outer_shape(b)[axis]) * inner);
    parallel_for(channel_count(top), opt, [&](int q) {
      float* out = channel_ptr(top, q);
      for (size_t o = 0; o < outer; o++) {
        for (size_t k = 0; k < bottoms.size(); k++) {
          memcpy(out, channel_ptr(bottoms[k], q) + o * runs[k], runs[k] * sizeof(float));
          out += runs[k];
        }
      }
    });
    return 0;
  }

  bool joins_channels(const std::vector<Mat>& bottoms) const override {
    if (bottoms.empty()) return false;
    const Mat& f = bottoms[0];
    // With dims fixed at 3, -3 names the same axis as 0.
    if (f.dims != 3 || (axis_ != 0 && axis_ != -3)) return false;
    for (const Mat& b : bottoms)
      if (b.dims != 3 || b.elemsize != 4 || b.w != f.w || b.h != f.h || b.d != f.d || !b.data)
        return false;
    return true;
  }

 private:
  int axis_ = 0;
};

DEFINE_LAYER_CREATOR(Concat)

}  // namespace ncnn
