// Padding: grows (or, with negative amounts, crops) a blob's borders with a constant, the edge
// values or a reflection; front and behind pad the channels.
#include <cstring>

#include "common.h"

namespace ncnn {

// Builds each output channel independently by mapping its channel, row and column back to the
// input. Constant mode fills whatever falls outside the input and copies the rest, while the edge
// and reflection modes turn every outside index into a valid one through mapIndex. Amounts for
// axes the blob lacks are ignored.
class Padding : public Layer {
 public:
  Padding() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override {
    top_ = pd.get(0, 0);
    bottom_ = pd.get(1, 0);
    left_ = pd.get(2, 0);
    right_ = pd.get(3, 0);
    type_ = pd.get(4, 0);
    value_ = pd.get(5, 0.f);
    per_channel_ = pd.get(6, 0);
    front_ = pd.get(7, 0);
    behind_ = pd.get(8, 0);
    const int lim = 1 << 16;
    for (int v : {top_, bottom_, left_, right_, front_, behind_})
      if (v > lim || v < -lim) return -1;
    if (type_ < 0 || type_ > 2 || per_channel_ < 0) return -1;
    return 0;
  }

  int load_model(const ModelBin& mb) override {
    if (per_channel_ == 0) return 0;
    per_channel_values_ = mb.load(per_channel_, 1);
    return per_channel_values_.empty() ? -100 : 0;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    if (bottom.dims < 1 || bottom.dims > 3 || bottom.elemsize != 4) return -1;
    const int w = bottom.w, h = bottom.dims >= 2 ? bottom.h : 1;
    const int c = bottom.dims == 3 ? bottom.c : 1;
    const int outw = w + left_ + right_;
    const int outh = bottom.dims >= 2 ? h + top_ + bottom_ : 1;
    const int outc = bottom.dims == 3 ? c + front_ + behind_ : 1;
    if (outw <= 0 || outh <= 0 || outc <= 0 || !output_within_bound(outw, outh, outc)) return -1;
    // Equal sizes are not enough: left 1 with right -1 keeps the width but shifts the columns, so
    // the leading amounts must be zero too.
    if (outw == w && outh == h && outc == c && !left_ && !top_ && !front_) {
      top = bottom;  // nothing to add
      return 0;
    }
    if (bottom.dims == 1) top.create(outw, 4u, opt.blob_allocator);
    if (bottom.dims == 2) top.create(outw, outh, 4u, opt.blob_allocator);
    if (bottom.dims == 3) top.create(outw, outh, outc, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    const int tp = bottom.dims >= 2 ? top_ : 0;
    const int fr = bottom.dims == 3 ? front_ : 0;
    auto mapIndex = [&](int i, int n) {
      if (type_ == 1) return std::min(std::max(i, 0), n - 1);
      if (type_ == 2) {
        // A single element has nothing to reflect, and its period of 0 would make the modulo below
        // divide by zero.
        if (n == 1) return 0;
        const int period = 2 * (n - 1);
        // The second modulo lifts negative remainders. With n = 4 the period is 6: index -1
        // becomes 5 and then 1, and index 4 becomes 2, so the edge element is not repeated.
        i = ((i % period) + period) % period;
        return i < n ? i : period - i;
      }
      return i;  // constant: caller tests the range
    };
    parallel_for(outc, opt, [&](int oq) {
      float* d = channel_ptr(top, oq);
      int q = oq - fr;
      // Fill values are indexed by output channel, counted after front padding; channels beyond
      // the list fall back to value_.
      const float v = per_channel_ && oq < per_channel_ ? per_channel_values_[oq] : value_;
      if (type_ == 0 && (q < 0 || q >= c)) {
        std::fill(d, d + size_t(outw) * outh, v);
        return;
      }
      q = mapIndex(q, c);
      const float* s = channel_ptr(bottom, q);
      for (int y = 0; y < outh; y++) {
        float* row = d + size_t(outw) * y;
        int sy = y - tp;
        if (type_ == 0 && (sy < 0 || sy >= h)) {
          std::fill(row, row + outw, v);
          continue;
        }
        sy = mapIndex(sy, h);
        const float* srow = s + size_t(w) * sy;
        if (type_ == 0) {
          // Source columns that survive cropping. With w = 5, left -2 and right 1, outw is 4 and
          // [2, 5) lands at output 0 to 2, leaving column 3 to the right-hand fill.
          const int x0 = std::max(0, -left_), x1 = std::min(w, outw - left_);
          // The clamps matter when cropping one side eats into the other's padding: w = 2, left 5,
          // right -4 gives outw = 3, all of it filled here with nothing copied.
          std::fill(row, row + std::max(0, std::min(outw, left_)), v);
          if (x1 > x0) memcpy(row + x0 + left_, srow + x0, sizeof(float) * size_t(x1 - x0));
          std::fill(row + std::max(0, std::min(outw, left_ + w)), row + outw, v);
        } else {
          for (int x = 0; x < outw; x++) row[x] = srow[mapIndex(x - left_, w)];
        }
      }
    });
    return 0;
  }

 private:
  int top_ = 0, bottom_ = 0, left_ = 0, right_ = 0, type_ = 0, per_channel_ = 0;
  int front_ = 0, behind_ = 0;
  float value_ = 0.f;
  Mat per_channel_values_;
};

DEFINE_LAYER_CREATOR(Padding)

}  // namespace ncnn
