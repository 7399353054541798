// Reduction: sum, mean, max, ... over chosen axes (or all), optionally keeping reduced axes
// as size 1.
#include <cfloat>

#include "common.h"

namespace ncnn {

namespace {

// These values are compared directly with parameter 0, and load_param accepts exactly the range
// kSum to kLogSumExp, so reordering or inserting an entry changes what existing models compute.
enum {
  kSum = 0,
  kASum,
  kSumSq,
  kMean,
  kMax,
  kMin,
  kProd,
  kL1,
  kL2,
  kLogSum,
  kLogSumExp,
};

}  // namespace

// Reduces a blob over a set of axes in two stages: forward turns the parameters into per-axis
// flags and an output shape, then computes the cells. Sum, mean, max and min on 3-D input first
// try fast_path. Whatever that declines goes through double accumulators, which start at init,
// take elements through step and become output floats in finish. An operation therefore has to
// agree across init, step and finish, and also in combine and fast_path if it is admitted there.
// Parameters are fixed after load_param, and forward keeps its working state in locals.
class Reduction : public Layer {
 public:
  Reduction() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override {
    op_ = pd.get(0, 0);
    reduce_all_ = pd.get(1, 1);
    coeff_ = pd.get(2, 1.f);
    axes_ = pd.get(3, Mat());
    keepdims_ = pd.get(4, 0);
    if (op_ < kSum || op_ > kLogSumExp) return -1;
    if (!axes_.empty() && axes_.w > 4) return -1;
    return 0;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    const std::vector<int> shape = outer_shape(bottom);
    const int dims = int(shape.size());
    if (dims == 0) return -1;
    bool reduce[4] = {false, false, false, false};
    // An empty axis list also means every axis, even when reduce_all_ is 0.
    if (reduce_all_ || axes_.empty()) {
      for (int k = 0; k < dims; k++) reduce[k] = true;
    } else {
      const int* a = axes_;
      for (int i = 0; i < axes_.w; i++) {
        // Negative axes count from the innermost end: with dims 3, -1 becomes 2, the width.
        // Repeating an axis is harmless because it only sets the same flag again.
        const int ax = a[i] < 0 ? a[i] + dims : a[i];
        if (ax < 0 || ax >= dims) return -1;
        reduce[ax] = true;
      }
    }
    // Output shape, outermost first.
    std::vector<int> oshape;
    for (int k = 0; k < dims; k++) {
      if (!reduce[k])
        oshape.push_back(shape[k]);
      else if (keepdims_)
        oshape.push_back(1);
    }
    // Reducing every axis without keepdims_ leaves no extents at all, so the result becomes a
    // vector of one element.
    if (oshape.empty()) oshape.push_back(1);
    create_outer(top, oshape, opt.blob_allocator);
    if (top.empty()) return -100;

    // A false return comes before fast_path writes anything to top, so the general walk can still
    // fill it from scratch.
    if (bottom.dims == 3 && (op_ == kSum || op_ == kMean || op_ == kMax || op_ == kMin))
      if (fast_path(bottom, reduce, top, opt)) return 0;

    // Walk the input in logical order; each element lands in the output cell of its
    // non-reduced coordinates.
    const int n4 = 4;
    int s[n4] = {1, 1, 1, 1};  // c, d, h, w
    bool r[n4] = {false, false, false, false};
    for (int k = 0; k < dims; k++) {
      s[n4 - dims + k] = shape[k];
      r[n4 - dims + k] = reduce[k];
    }
    const int oc = r[0] ? 1 : s[0], od = r[1] ? 1 : s[1], oh = r[2] ? 1 : s[2],
              ow = r[3] ? 1 : s[3];
    const size_t ocells = size_t(oc) * od * oh * ow;
    std::vector<double> acc(ocells, init());
    const size_t in_plane = plane_size(bottom);
    const bool has_channels = bottom.dims >= 3;
    for (int q = 0; q < s[0]; q++) {
      const float* p =
          static_cast<const float*>(bottom.data) + (has_channels ? bottom.cstep * q : size_t(0));
      if (!has_channels && q > 0) break;
      size_t i = 0;
      for (int z = 0; z < s[1]; z++) {
        for (int y = 0; y < s[2]; y++) {
          // A reduced axis contributes coordinate 0, so all its positions share a cell. For a 2-D
          // input of h 3 and w 4 reduced over h, oh is 1 and ow is 4, so base is 0 for each y and
          // x = 3 lands in cell 3.
          const size_t base =
              ((size_t(r[0] ? 0 : q) * od + (r[1] ? 0 : z)) * oh + (r[2] ? 0 : y)) * ow;
          for (int x = 0; x < s[3]; x++, i++) {
            double& a = acc[base + (r[3] ? 0 : x)];
            a = step(a, p[i]);
          }
        }
      }
      (void)in_plane;
    }
    // The number of inputs folded into one cell, which finish needs for the mean: reducing only an
    // h of 3 gives 3.
    size_t count = 1;
    for (int k = 0; k < n4; k++)
      if (r[k]) count *= size_t(s[k]);
    // Scatter the cells into the output Mat (channel padding aside, its order is the same).
    const int tc = channel_count(top);
    const size_t tplane = plane_size(top);
    for (int q = 0; q < tc; q++) {
      float* d = channel_ptr(top, q);
      for (size_t i = 0; i < tplane; i++) d[i] = finish(acc[q * tplane + i], count);
    }
    return 0;
  }

 private:
  // Channels only, or the whole plane of each channel: the forms attention blocks use.
  bool fast_path(const Mat& bottom, const bool* reduce, Mat& top, const Option& opt) const {
    const size_t n = plane_size(bottom);
    // The first channel seeds the output, so no neutral start value is needed and combine begins
    // at channel 1. For a mean, the division is merged into the coefficient: 4 channels with
    // coeff_ 2 scale the sums by 0.5.
    if (reduce[0] && !reduce[1] && !reduce[2]) {
      float* d = top;
      const float* first = bottom.channel(0);
      for (size_t i = 0; i < n; i++) d[i] = first[i];
      for (int q = 1; q < bottom.c; q++) combine(d, bottom.channel(q), n);
      if (op_ == kMean || coeff_ != 1.f)
        scale_shift(d, n, op_ == kMean ? coeff_ / bottom.c : coeff_, 0.f);
      return true;
    }
    if (!reduce[0] && reduce[1] && reduce[2]) {
      float* d = top;
      parallel_for(bottom.c, opt, [&](int q) {
        const float* p = bottom.channel(q);
        double v;
        if (op_ == kSum || op_ == kMean) {
          v = sum_of(p, n);
          if (op_ == kMean) v /= double(n);
        } else {
          // Seeding from the first element relies on the plane holding at least one.
          float m = p[0];
          for (size_t i = 1; i < n; i++) m = op_ == kMax ? std::max(m, p[i]) : std::min(m, p[i]);
          v = m;
        }
        // Kept dims make the output c planes of 1 x 1 (channel-padded); else a vector.
        (top.dims == 3 ? channel_ptr(top, q) : d + q)[0] = float(v * coeff_);
      });
      return true;
    }
    return false;
  }

  void combine(float* d, const float* p, size_t n) const {
    if (op_ == kMax)
      for (size_t i = 0; i < n; i++) d[i] = std::max(d[i], p[i]);
    else if (op_ == kMin)
      for (size_t i = 0; i < n; i++) d[i] = std::min(d[i], p[i]);
    else
      for (size_t i = 0; i < n; i++) d[i] += p[i];
  }

  // The neutral element of each operation, so that the first step yields that element's own
  // contribution.
  double init() const {
    switch (op_) {
      case kMax:
        return -DBL_MAX;
      case kMin:
        return DBL_MAX;
      case kProd:
        return 1.0;
      default:
        return 0.0;
    }
  }

  double step(double a, float v) const {
    switch (op_) {
      case kASum:
      case kL1:
        return a + std::fabs(v);
      case kSumSq:
      case kL2:
        // Widening before the multiplication keeps the square of a large float from overflowing.
        return a + double(v) * v;
      case kMax:
        return std::max(a, double(v));
      case kMin:
        return std::min(a, double(v));
      case kProd:
        return a * v;
      case kLogSumExp:
        return a + std::exp(double(v));
      default:
        return a + v;
    }
  }

  // Applies what can only be done once all elements are in; coeff_ comes last, after any root or
  // logarithm. For kL2 over 3 and 4, step accumulates 25 and this returns 5 * coeff_.
  float finish(double a, size_t count) const {
    double v = a;
    if (op_ == kMean) v = a / double(count);
    if (op_ == kL2) v = std::sqrt(a);
    if (op_ == kLogSum || op_ == kLogSumExp) v = std::log(a);
    return float(v * coeff_);
  }

  int op_ = 0, reduce_all_ = 1, keepdims_ = 0;
  float coeff_ = 1.f;
  Mat axes_;
};

DEFINE_LAYER_CREATOR(Reduction)

}  // namespace ncnn
