// BinaryOp: element-wise arithmetic of two blobs (with broadcasting) or of a blob and a scalar.
#include <algorithm>

#include "common.h"
#include "vector_libm.h"

namespace ncnn {

namespace {

enum {
  kAdd = 0,
  kSub,
  kMul,
  kDiv,
  kMax,
  kMin,
  kPow,
  kRSub,
  kRDiv,
  kRPow,
  kAtan2,
  kRAtan2,
};

template <int Op>
inline float apply(float a, float b) {
  switch (Op) {
    case kAdd:
      return a + b;
    case kSub:
      return a - b;
    case kMul:
      return a * b;
    case kDiv:
      return a / b;
    case kMax:
      return std::max(a, b);
    case kMin:
      return std::min(a, b);
    case kRSub:
      return b - a;
    default:  // kRDiv
      return b / a;
  }
}

// One output row: a and b either advance with x (step 1) or stay (step 0).
template <int Op>
NCNN_SIMD_CLONES void rowOp(const float* a, int sa, const float* b, int sb, float* out, int n) {
  if (sa && sb) {
    for (int x = 0; x < n; x++) out[x] = apply<Op>(a[x], b[x]);
  } else if (sa) {
    const float bv = *b;
    for (int x = 0; x < n; x++) out[x] = apply<Op>(a[x], bv);
  } else if (sb) {
    const float av = *a;
    for (int x = 0; x < n; x++) out[x] = apply<Op>(av, b[x]);
  } else {
    const float v = apply<Op>(*a, *b);
    for (int x = 0; x < n; x++) out[x] = v;
  }
}

typedef void (*RowFn)(const float*, int, const float*, int, float*, int);

// The powers and arc tangents come from the C library's vector forms, b standing first in the
// reversed ones.
void powRow(const float* a, int sa, const float* b, int sb, float* out, int n) {
  vector_pow_row(a, sa, b, sb, out, n);
}
void rpowRow(const float* a, int sa, const float* b, int sb, float* out, int n) {
  vector_pow_row(b, sb, a, sa, out, n);
}
void atan2Row(const float* a, int sa, const float* b, int sb, float* out, int n) {
  vector_atan2_row(a, sa, b, sb, out, n);
}
void ratan2Row(const float* a, int sa, const float* b, int sb, float* out, int n) {
  vector_atan2_row(b, sb, a, sa, out, n);
}

RowFn rowFn(int op) {
  static const RowFn fns[] = {rowOp<kAdd>,  rowOp<kSub>, rowOp<kMul>, rowOp<kDiv>,
                              rowOp<kMax>,  rowOp<kMin>, powRow,      rowOp<kRSub>,
                              rowOp<kRDiv>, rpowRow,     atan2Row,    ratan2Row};
  return fns[op];
}

// Logical shape as (w, h, d, c) with per-axis element strides (0 on a broadcast axis).
struct Shape {
  int n[4] = {1, 1, 1, 1};
};

// A lower-rank operand gets size-1 axes added on its inner side when its outer axis matches
// the other operand's (a per-channel or per-row vector); otherwise it lines up with w.
Shape expand(const Mat& m, const Mat& other, int outdims) {
  Shape s;
  if (m.dims == outdims) {
    s.n[0] = m.w;
    s.n[1] = m.dims >= 2 ? m.h : 1;
    s.n[2] = m.dims == 4 ? m.d : 1;
    s.n[3] = m.dims >= 3 ? m.c : 1;
    return s;
  }
  if (m.dims == 1) {
    const int outer = outdims == 2 ? other.h : other.c;
    if (m.w == outer)
      s.n[outdims == 2 ? 1 : 3] = m.w;
    else
      s.n[0] = m.w;
    return s;
  }
  if (m.dims == 2) {
    // (w, h) against 3-D or 4-D: h runs with channels, w with the next axis inward.
    s.n[3] = m.h;
    s.n[outdims == 4 ? 2 : 1] = m.w;
    return s;
  }
  // 3-D against 4-D: channels and rows outermost.
  s.n[3] = m.c;
  s.n[2] = m.h;
  s.n[1] = m.w;
  return s;
}

}  // namespace

class BinaryOp : public Layer {
 public:
  int load_param(const ParamDict& pd) override {
    op_ = pd.get(0, 0);
    with_scalar_ = pd.get(1, 0);
    b_ = pd.get(2, 0.f);
    one_blob_only = with_scalar_ != 0;
    support_inplace = with_scalar_ != 0;
    return op_ >= 0 && op_ <= kRAtan2 ? 0 : -1;
  }

  int forward_inplace(Mat& m, const Option& opt) const override {
    const RowFn fn = rowFn(op_);
    const float b = b_;
    for_each_channel(m, opt, [&](float* p, size_t n) {
      // Rows of at most INT_MAX elements.
      for (size_t i = 0; i < n; i += 1 << 30) {
        const int len = int(std::min(n - i, size_t(1) << 30));
        fn(p + i, 1, &b, 0, p + i, len);
      }
    });
    return 0;
  }

  int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
              const Option& opt) const override {
    if (bottoms.size() != 2 || tops.size() != 1) return -1;
    const Mat& A = bottoms[0];
    const Mat& B = bottoms[1];
    if (A.elemsize != 4 || B.elemsize != 4) return -1;
    const int outdims = std::max(A.dims, B.dims);
    const Shape sa = expand(A, B, outdims), sb = expand(B, A, outdims);
    int on[4];
    for (int k = 0; k < 4; k++) {
      if (sa.n[k] != sb.n[k] && sa.n[k] != 1 && sb.n[k] != 1) return -1;
      on[k] = std::max(sa.n[k], sb.n[k]);
    }
    Mat& top = tops[0];
    if (outdims == 1) top.create(on[0], 4u, opt.blob_allocator);
    if (outdims == 2) top.create(on[0], on[1], 4u, opt.blob_allocator);
    if (outdims == 3) top.create(on[0], on[1], on[3], 4u, opt.blob_allocator);
    if (outdims == 4) top.create(on[0], on[1], on[2], on[3], 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    const RowFn fn = rowFn(op_);
    // Element offsets of each operand: within a channel rows are w apart, depth slices w*h.
    auto offset = [](const Mat& m, const Shape& s, int q, int z, int y) {
      const size_t cs = m.dims >= 3 ? m.cstep : size_t(s.n[0]) * s.n[1] * s.n[2];
      return (s.n[3] == 1 ? 0 : cs * q) + (s.n[2] == 1 ? 0 : size_t(s.n[0]) * s.n[1] * z) +
             (s.n[1] == 1 ? 0 : size_t(s.n[0]) * y);
    };
    const bool contiguous_rows = sa.n[0] == sb.n[0] && sa.n[1] == sb.n[1] && sa.n[2] == sb.n[2];
    // Small blobs cost more to share out than to compute.
    const size_t elements = size_t(on[0]) * on[1] * on[2] * on[3];
    parallel_for(on[3], threads_for(elements, opt), [&](int q) {
      float* out = static_cast<float*>(top.data) + (outdims >= 3 ? top.cstep * q : 0);
      const float* pa = static_cast<const float*>(A.data);
      const float* pb = static_cast<const float*>(B.data);
      if (contiguous_rows) {
        // Whole channel planes match: one pass over the plane.
        const int n = on[0] * on[1] * on[2];
        fn(pa + offset(A, sa, q, 0, 0), 1, pb + offset(B, sb, q, 0, 0), 1, out, n);
        return;
      }
      for (int z = 0; z < on[2]; z++) {
        for (int y = 0; y < on[1]; y++) {
          fn(pa + offset(A, sa, q, z, y), sa.n[0] == 1 ? 0 : 1, pb + offset(B, sb, q, z, y),
             sb.n[0] == 1 ? 0 : 1, out + (size_t(on[1]) * z + y) * on[0], on[0]);
        }
      }
    });
    return 0;
  }

 private:
  int op_ = 0, with_scalar_ = 0;
  float b_ = 0.f;
};

DEFINE_LAYER_CREATOR(BinaryOp)

}  // namespace ncnn
