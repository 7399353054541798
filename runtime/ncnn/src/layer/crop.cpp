// Crop: a sub-box of a blob, from offsets and sizes, from per-axis start/end lists, or to the
// shape of a second (reference) blob.
#include <climits>
#include <cstring>

#include "common.h"

namespace ncnn {

// Copies a box out of the first input blob into a new one. load_param stores the offsets, sizes
// and axis lists, and forward turns them into one start and one length per axis, outermost first.
// Start/end lists take precedence over sizes and over a second blob, of which just the shape is
// read. Both routes meet in one range check before the output is allocated and copied row by row.
class Crop : public Layer {
 public:
  int load_param(const ParamDict& pd) override {
    off_[0] = pd.get(0, 0);   // w
    off_[1] = pd.get(1, 0);   // h
    off_[2] = pd.get(13, 0);  // d
    off_[3] = pd.get(2, 0);   // c
    size_[0] = pd.get(3, 0);
    size_[1] = pd.get(4, 0);
    size_[2] = pd.get(14, 0);
    size_[3] = pd.get(5, 0);
    off2_[0] = pd.get(6, 0);
    off2_[1] = pd.get(7, 0);
    off2_[2] = pd.get(15, 0);
    off2_[3] = pd.get(8, 0);
    starts_ = pd.get(9, Mat());
    ends_ = pd.get(10, Mat());
    axes_ = pd.get(11, Mat());
    if (!starts_.empty() && (ends_.empty() || ends_.w != starts_.w)) return -1;
    // Axes given without starts fail here too, since the lengths differ.
    if (!axes_.empty() && axes_.w != starts_.w) return -1;
    return 0;
  }

  int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
              const Option& opt) const override {
    if (bottoms.empty() || tops.size() != 1) return -1;
    const Mat& b = bottoms[0];
    const std::vector<int> shape = outer_shape(b);
    const int dims = int(shape.size());
    if (dims == 0) return -1;
    // Per logical axis, outermost first: start and length.
    std::vector<int> start(dims, 0), len = shape;
    // Maps the w, h, d, c parameter slots to logical axes.
    auto slot = [&](int k) {  // logical axis k -> parameter slot
      // Counts from the innermost axis, so w is 0. The outermost axis of a 3-D blob is 2 here, but
      // slot 2 holds d, so it moves to slot 3.
      const int from_inner = dims - 1 - k;
      if (dims == 4) return from_inner;         // w, h, d, c
      return from_inner == 2 ? 3 : from_inner;  // 3-D: w, h, c
    };
    if (!starts_.empty()) {
      const int* s = starts_;
      const int* e = ends_;
      for (int i = 0; i < starts_.w; i++) {
        int ax = axes_.empty() ? i : static_cast<const int*>(axes_)[i];
        if (ax < 0) ax += dims;
        if (ax < 0 || ax >= dims) return -1;
        const int n = shape[ax];
        long st = s[i] < 0 ? long(s[i]) + n : s[i];
        // Negative ends count back from the axis length, and very large ones mean its end. With n
        // = 10, start -3 and end INT_MAX give 7 and 10, so length 3.
        long en = e[i] == -233 || e[i] >= INT_MAX / 2 ? n : (e[i] < 0 ? long(e[i]) + n : e[i]);
        st = std::min(std::max(st, 0L), long(n));
        // Keeps the end from falling before the start; an empty range becomes length 0 and is
        // refused below.
        en = std::min(std::max(en, st), long(n));
        start[ax] = int(st);
        len[ax] = int(en - st);
      }
    } else {
      for (int k = 0; k < dims; k++) {
        const int sl = slot(k);
        int l =
            bottoms.size() >= 2
                ? outer_shape(bottoms[1]).size() == size_t(dims) ? outer_shape(bottoms[1])[k] : -1
                : size_[sl];
        if (l < 0) return -1;
        if (l == 0 || l == -233) l = shape[k] - off_[sl] - off2_[sl];
        start[k] = off_[sl];
        len[k] = l;
      }
    }
    // Offsets and sizes arrive here unclamped, so this check keeps the copy inside the input.
    for (int k = 0; k < dims; k++)
      if (start[k] < 0 || len[k] <= 0 || start[k] + len[k] > shape[k]) return -1;
    Mat& top = tops[0];
    create_outer(top, len, opt.blob_allocator);
    if (top.empty()) return -100;
    // Copy rows of the innermost axis.
    std::vector<int> s4(4, 1), st4(4, 0), l4(4, 1);
    // Shapes are aligned to the right behind leading ones: a 2-D {5, 8} becomes {1, 1, 5, 8}.
    for (int k = 0; k < dims; k++) {
      s4[4 - dims + k] = shape[k];
      st4[4 - dims + k] = start[k];
      l4[4 - dims + k] = len[k];
    }
    const bool ch = dims >= 3;
    for (int q = 0; q < l4[0]; q++) {
      const float* src = static_cast<const float*>(b.data) + (ch ? b.cstep * (st4[0] + q) : 0);
      float* dst = static_cast<float*>(top.data) + (ch ? top.cstep * q : 0);
      for (int z = 0; z < l4[1]; z++)
        for (int y = 0; y < l4[2]; y++) {
          // For that blob with starts {1, 2}, the first row is read from (0 * 5 + 1) * 8 + 2 = 10.
          const float* sr = src + (size_t(st4[1] + z) * s4[2] + (st4[2] + y)) * s4[3] + st4[3];
          memcpy(dst + (size_t(z) * l4[2] + y) * l4[3], sr, sizeof(float) * l4[3]);
        }
    }
    return 0;
  }

 private:
  // Indexed by slot: w, h, d, c. off2_ is trimmed from the far end when the size is 0.
  int off_[4], size_[4], off2_[4];
  Mat starts_, ends_, axes_;
};

DEFINE_LAYER_CREATOR(Crop)

}  // namespace ncnn
