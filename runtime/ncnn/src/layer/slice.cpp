// Slice: splits a blob along one axis into parts of given sizes (-233: an equal share of
// what is left).
#include <cstring>

#include "common.h"

namespace ncnn {

class Slice : public Layer {
 public:
  int load_param(const ParamDict& pd) override {
    slices_ = pd.get(0, Mat());
    axis_ = pd.get(1, 0);
    return slices_.empty() ? -1 : 0;
  }
  int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
              const Option& opt) const override {
    if (bottoms.size() != 1 || tops.empty() || int(tops.size()) != slices_.w) return -1;
    const Mat& b = bottoms[0];
    const std::vector<int> shape = outer_shape(b);
    const int dims = int(shape.size());
    const int axis = axis_ < 0 ? axis_ + dims : axis_;
    if (axis < 0 || axis >= dims) return -1;
    const int* sl = slices_;
    const int n = int(tops.size());
    std::vector<int> sizes(n);
    int left = shape[axis];
    for (int i = 0; i < n; i++) {
      int s = sl[i] == -233 ? (left + (n - i) - 1) / (n - i) : sl[i];
      if (s < 0 || s > left) return -1;
      sizes[i] = s;
      left -= s;
    }
    if (left != 0) return -1;
    const int first = dims >= 3 ? 1 : 0;
    size_t outer = 1, inner = 1;
    for (int k = first; k < axis; k++) outer *= size_t(shape[k]);
    for (int k = axis + 1; k < dims; k++) inner *= size_t(shape[k]);
    int start = 0;
    for (int i = 0; i < n; i++) {
      std::vector<int> s = shape;
      s[axis] = sizes[i];
      if (sizes[i] == 0) return -1;
      if (b.dims == 3 && axis == 0) {
        // Whole channels: the part is a view of the input's own block (sharing its count, so
        // a layer that would write into it in place copies it first), not a copy.
        tops[i] = b;
        tops[i].data = const_cast<float*>(channel_ptr(b, start));
        tops[i].c = sizes[i];
        start += sizes[i];
        continue;
      }
      create_outer(tops[i], s, opt.blob_allocator);
      if (tops[i].empty()) return -100;
      if (dims >= 3 && axis == 0) {
        for (int q = 0; q < sizes[i]; q++)
          memcpy(channel_ptr(tops[i], q), channel_ptr(b, start + q), plane_size(b) * sizeof(float));
      } else {
        const size_t run = size_t(sizes[i]) * inner, full = size_t(shape[axis]) * inner;
        for (int q = 0; q < channel_count(b); q++)
          for (size_t o = 0; o < outer; o++)
            memcpy(channel_ptr(tops[i], q) + o * run,
                   channel_ptr(b, q) + o * full + size_t(start) * inner, run * sizeof(float));
      }
      start += sizes[i];
    }
    return 0;
  }

 private:
  Mat slices_;
  int axis_ = 0;
};

DEFINE_LAYER_CREATOR(Slice)

}  // namespace ncnn
