// Pooling: max or average over windows (with padding modes), over the whole plane (global),
// or into a fixed output size (adaptive).
#include <cfloat>
#include <vector>

#include "common.h"
#include "direct_kernels.h"
#include "flat_window.h"
#include "gemm.h"
#include "max_pool_rows.h"

namespace ncnn {

// The most window taps one forward may read: real networks' pooling reads a few tens of
// millions.
const double kMaxWindowTaps = double(1 << 30);

// Output rows ahead of the one being made whose input rows a stride-2 max pooling prefetches,
// and the narrowest input it does so for.
constexpr int kPoolAhead = 8;
constexpr int kPoolPrefetchWidth = 64;

namespace {

// Whole-plane maximum and mean over 16 lanes of partial results (the mean's sums in double),
// so the loops run in vectors; a maximum skips NaN inputs as std::max does.
NCNN_SIMD_CLONES float planeMax(const float* p, size_t n) {
  float m[16];
  for (float& v : m) v = -FLT_MAX;
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int j = 0; j < 16; j++) m[j] = std::max(m[j], p[i + j]);
  for (; i < n; i++) m[0] = std::max(m[0], p[i]);
  float r = -FLT_MAX;
  for (float v : m) r = std::max(r, v);
  return r;
}

NCNN_SIMD_CLONES float planeMean(const float* p, size_t n) {
  double s[8] = {};
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; j++) s[j] += p[i + j];
  for (; i < n; i++) s[0] += p[i];
  double r = 0.0;
  for (double v : s) r += v;
  return float(r / double(n));
}

// t[x] = max(t[x], row[x]) over n floats.
NCNN_SIMD_CLONES void rowMax(float* __restrict t, const float* __restrict row, int n) {
  for (int x = 0; x < n; x++) t[x] = std::max(t[x], row[x]);
}

// One output row of a stride-2 window k wide over the padded row maxima t.
NCNN_SIMD_CLONES void strideTwoMax(const float* __restrict t, int k, float* __restrict out,
                                   int outw) {
  if (k == 3) {
    for (int x = 0; x < outw; x++)
      out[x] = std::max(std::max(t[2 * x], t[2 * x + 1]), t[2 * x + 2]);
    return;
  }
  if (k == 2) {
    for (int x = 0; x < outw; x++) out[x] = std::max(t[2 * x], t[2 * x + 1]);
    return;
  }
  for (int x = 0; x < outw; x++) {
    float m = t[2 * x];
    for (int kx = 1; kx < k; kx++) m = std::max(m, t[2 * x + kx]);
    out[x] = m;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
inline __mmask16 firstLanes(int n) {
  return n >= 16 ? __mmask16(0xffff) : n > 0 ? __mmask16((1u << n) - 1) : __mmask16(0);
}

// The widest window the stride-2 rows below take (taps in pairs, each pair one permute's).
constexpr int kAverageStrideTwoWidth = 8;

// Average pooling at horizontal stride 2 with every window inside the picture, four vectors of
// 16 outputs at a time (averageStrideTwoRows): each pair of taps (kx, kx + 1) is the even and the
// odd columns of the 32 input columns from 2x + kx, split by two-register permutes instead of a
// copy of the plane split by column parity. The taps are summed in the order the flat window's
// loops sum them (row by row, left to right, from zero), then scaled: the same bits. The load masks
// of averageStrideTwoRows<V> for a row of outw outputs over w input columns: for each run of 16 V
// outputs, each pair of taps and each vector, the low and the high register's.
std::vector<__mmask16> averageStrideTwoMasks(int w, int outw, int kw, int V) {
  constexpr int P = kAverageStrideTwoWidth / 2;
  const int runs = (outw + 16 * V - 1) / (16 * V), pairs = (kw + 1) / 2;
  std::vector<__mmask16> m(size_t(runs) * P * V * 2, 0);
  for (int r = 0; r < runs; r++)
    for (int k = 0; k < pairs; k++)
      for (int v = 0; v < V; v++) {
        const int x = 16 * (V * r + v), left = w - (2 * x + 2 * k);
        __mmask16* at = &m[((size_t(r) * P + k) * V + v) * 2];
        at[0] = x < outw ? firstLanes(left) : __mmask16(0);
        at[1] = x < outw ? firstLanes(left - 16) : __mmask16(0);
      }
  return m;
}

// V vectors at a time (up to 4: rows of 32 outputs take two, without the work of four).
template <int V>
NCNN_AVX512 void averageStrideTwoRows(const float* p, int w, int sh, int kw, int kh, float scale,
                                      float* d, int outw, int outh, const __mmask16* masks) {
  alignas(64) static const int kEven[16] = {0,  2,  4,  6,  8,  10, 12, 14,
                                            16, 18, 20, 22, 24, 26, 28, 30};
  alignas(64) static const int kOdd[16] = {1,  3,  5,  7,  9,  11, 13, 15,
                                           17, 19, 21, 23, 25, 27, 29, 31};
  constexpr int P = kAverageStrideTwoWidth / 2;
  const __m512i even = _mm512_load_si512(kEven), odd = _mm512_load_si512(kOdd);
  const __m512 sc = _mm512_set1_ps(scale);
  const int pairs = (kw + 1) / 2;
  for (int oy = 0; oy < outh; oy++) {
    const float* src = p + size_t(w) * oy * sh;
    float* dst = d + size_t(outw) * oy;
    for (int x0 = 0, r = 0; x0 < outw; x0 += 16 * V, r++) {
      const __mmask16* rm = masks + size_t(r) * P * V * 2;
      __m512 acc[V];
      for (int v = 0; v < V; v++) acc[v] = _mm512_setzero_ps();
      for (int ky = 0; ky < kh; ky++) {
        const float* row = src + size_t(w) * ky + 2 * x0;
        for (int k = 0; k < pairs; k++) {
          const bool second = 2 * k + 1 < kw;
          const __mmask16* km = rm + size_t(k) * V * 2;
#pragma GCC unroll 4
          for (int v = 0; v < V; v++) {
            const float* at = row + 32 * v + 2 * k;
            const __m512 lo = _mm512_maskz_loadu_ps(km[2 * v], at);
            const __m512 hi = _mm512_maskz_loadu_ps(km[2 * v + 1], at + 16);
            acc[v] = _mm512_add_ps(acc[v], _mm512_permutex2var_ps(lo, even, hi));
            if (second) acc[v] = _mm512_add_ps(acc[v], _mm512_permutex2var_ps(lo, odd, hi));
          }
        }
      }
      for (int v = 0; v < V; v++)
        _mm512_mask_storeu_ps(dst + x0 + 16 * v, firstLanes(outw - x0 - 16 * v),
                              _mm512_mul_ps(acc[v], sc));
    }
  }
}

// Average pooling with every window inside the picture, for planes of few outputs (the
// pyramid poolings' 2x2 and 4x4): one vector of outputs, lane l reading its window from
// p + in_at[l] and writing d + out_at[l] (several channels to a vector where the planes hold
// 8 outputs or fewer), each tap gathered, summed in the same order as above.
NCNN_AVX512 void averageGathered(const float* p, int w, const int* in_at, const int* out_at,
                                 __mmask16 m, int kw, int kh, float scale, float* d) {
  const __m512i idx = _mm512_maskz_loadu_epi32(m, in_at);
  __m512 acc = _mm512_setzero_ps();
  for (int ky = 0; ky < kh; ky++)
    for (int kx = 0; kx < kw; kx++)
      acc = _mm512_add_ps(
          acc, _mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, idx, p + size_t(w) * ky + kx, 4));
  _mm512_mask_i32scatter_ps(d, m, _mm512_maskz_loadu_epi32(m, out_at),
                            _mm512_mul_ps(acc, _mm512_set1_ps(scale)), 4);
}
#endif

}  // namespace

class Pooling : public Layer {
 public:
  Pooling() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override {
    type_ = pd.get(0, 0);
    kw_ = pd.get(1, 0);
    kh_ = pd.get(11, kw_);
    sw_ = pd.get(2, 1);
    sh_ = pd.get(12, sw_);
    pl_ = pd.get(3, 0);
    pr_ = pd.get(13, pl_);
    pt_ = pd.get(14, pl_);
    pb_ = pd.get(15, pt_);
    global_ = pd.get(4, 0);
    pad_mode_ = pd.get(5, 0);
    count_include_pad_ = pd.get(6, 0);
    adaptive_ = pd.get(7, 0);
    out_w_ = pd.get(8, 0);
    out_h_ = pd.get(18, out_w_);
    if (type_ != 0 && type_ != 1) return -1;
    if (global_) return 0;
    if (adaptive_) return out_w_ > 0 && out_h_ > 0 && output_within_bound(out_w_, out_h_) ? 0 : -1;
    const int lim = 1 << 16;
    if (kw_ <= 0 || kh_ <= 0 || sw_ <= 0 || sh_ <= 0 || kw_ > lim || kh_ > lim || sw_ > lim ||
        sh_ > lim || pad_mode_ < 0 || pad_mode_ > 3)
      return -1;
    for (int v : {pl_, pr_, pt_, pb_})
      if (v < 0 || v > lim) return -1;
    return 0;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    if (bottom.dims != 3 && bottom.dims != 2) return -1;
    Mat in = bottom.dims == 2 ? bottom.reshape(bottom.w, bottom.h, 1) : bottom;
    if (in.empty()) return -100;
    const int w = in.w, h = in.h, channels = in.c;
    if (global_) {
      top.create(channels, 4u, opt.blob_allocator);
      if (top.empty()) return -100;
      const size_t n = size_t(w) * h;
      parallel_for(channels, opt, [&](int q) {
        const float* p = in.channel(q);
        top[q] = type_ == 0 ? planeMax(p, n) : planeMean(p, n);
      });
      return 0;
    }
    if (adaptive_) {
      if (!output_within_bound(out_w_, out_h_, channels)) return -1;
      top.create(out_w_, out_h_, channels, 4u, opt.blob_allocator);
      if (top.empty()) return -100;
      parallel_for(channels, opt, [&](int q) {
        const float* p = in.channel(q);
        float* d = top.channel(q);
        for (int oy = 0; oy < out_h_; oy++) {
          const int y0 = int(std::floor(double(oy) * h / out_h_));
          const int y1 = int(std::ceil(double(oy + 1) * h / out_h_));
          for (int ox = 0; ox < out_w_; ox++) {
            const int x0 = int(std::floor(double(ox) * w / out_w_));
            const int x1 = int(std::ceil(double(ox + 1) * w / out_w_));
            d[size_t(out_w_) * oy + ox] = window(p, w, x0, x1, y0, y1, (x1 - x0) * (y1 - y0));
          }
        }
      });
      return 0;
    }
    // Padding as the modes define it: 0 adds a tail so the last window fits ("full"),
    // 1 uses the given pads, 2 and 3 pad to "same" output size (odd pixel after / before).
    int pl = pl_, pr = pr_, pt = pt_, pb = pb_;
    if (pad_mode_ == 0) {
      const int wtail = (w + pl + pr - kw_) % sw_, htail = (h + pt + pb - kh_) % sh_;
      if (w + pl + pr >= kw_ && wtail != 0) pr += sw_ - wtail;
      if (h + pt + pb >= kh_ && htail != 0) pb += sh_ - htail;
    } else if (pad_mode_ == 2 || pad_mode_ == 3) {
      const int padw = std::max(0, (w + sw_ - 1) / sw_ * sw_ - sw_ + kw_ - w);
      const int padh = std::max(0, (h + sh_ - 1) / sh_ * sh_ - sh_ + kh_ - h);
      pl = pad_mode_ == 2 ? padw / 2 : padw - padw / 2;
      pr = padw - pl;
      pt = pad_mode_ == 2 ? padh / 2 : padh - padh / 2;
      pb = padh - pt;
    }
    if (w + pl + pr < kw_ || h + pt + pb < kh_) return -1;
    const int outw = (w + pl + pr - kw_) / sw_ + 1;
    const int outh = (h + pt + pb - kh_) / sh_ + 1;
    // Pads alone can make the output far larger than the input, and a kernel as large as the
    // input over such an output means minutes of work.
    if (!output_within_bound(outw, outh, channels) ||
        double(outw) * outh * channels * std::min(kw_, w) * std::min(kh_, h) > kMaxWindowTaps)
      return -1;
    top.create(outw, outh, channels, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    // Extent of the padded input that the given pads (not the tail) cover, for averages
    // that count padding.
    const int wlim = w + pl_ + (pad_mode_ == 0 ? pr_ : pr),
              hlim = h + pt_ + (pad_mode_ == 0 ? pb_ : pb);
    // Every window inside the picture: rows of outputs accumulate tap by tap.
    const bool interior =
        pl == 0 && pt == 0 && (outw - 1) * sw_ + kw_ <= w && (outh - 1) * sh_ + kh_ <= h;
    // Max pooling at horizontal stride 2 (the classifiers' 3x3 stride-2 kind): the maxima of
    // each window's input rows first, straight from the input, then those across the window.
    if (type_ == 0 && sw_ == 2) {
      stridedMax(in, top, pl, pt, opt);
      return 0;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    // Planes of few outputs: whole planes through gathers.
    if (type_ == 1 && interior && outw < 16 && simd_level() >= 2 &&
        double(std::max(in.cstep, top.cstep)) * 16 + double(w) * h < double(1u << 31)) {
      const float scale = 1.f / float(kw_ * kh_);
      const int n = outw * outh;
      std::vector<int> at(static_cast<size_t>(n));
      for (int oy = 0; oy < outh; oy++)
        for (int ox = 0; ox < outw; ox++) at[size_t(outw) * oy + ox] = oy * sh_ * w + ox * sw_;
      // Up to 8 outputs a plane: 16 / n channels to a vector; else vectors along each plane.
      const int group = n <= 8 ? 16 / n : 1, per_plane = n <= 8 ? 1 : (n + 15) / 16;
      std::vector<int> in_at, out_at;
      if (n <= 8) {
        for (int l = 0; l < group * n; l++) {
          in_at.push_back(int((l / n) * in.cstep) + at[size_t(l % n)]);
          out_at.push_back(int((l / n) * top.cstep) + l % n);
        }
      } else {
        in_at = at;
        for (int l = 0; l < n; l++) out_at.push_back(l);
      }
      in_at.resize(in_at.size() + 16);
      out_at.resize(out_at.size() + 16);
      const int jobs = n <= 8 ? (channels + group - 1) / group : channels * per_plane;
      parallel_for(jobs, opt, [&](int j) {
        const int q = n <= 8 ? j * group : j / per_plane, i = n <= 8 ? 0 : 16 * (j % per_plane);
        const int lanes = n <= 8 ? std::min(group, channels - q) * n : std::min(16, n - i);
        averageGathered(channel_ptr(in, q), w, in_at.data() + i, out_at.data() + i,
                        firstLanes(lanes), kw_, kh_, scale, channel_ptr(top, q));
      });
      return 0;
    }
    if (type_ == 1 && interior && sw_ == 2 && kw_ <= kAverageStrideTwoWidth && simd_level() >= 2) {
      const float scale = 1.f / float(kw_ * kh_);
      const int vectors = outw <= 16 ? 1 : outw <= 32 ? 2 : 4;
      const std::vector<__mmask16> masks = averageStrideTwoMasks(w, outw, kw_, vectors);
      parallel_for(channels, opt, [&](int q) {
        const float* p = channel_ptr(in, q);
        float* d = channel_ptr(top, q);
        if (vectors == 1)
          averageStrideTwoRows<1>(p, w, sh_, kw_, kh_, scale, d, outw, outh, masks.data());
        else if (vectors == 2)
          averageStrideTwoRows<2>(p, w, sh_, kw_, kh_, scale, d, outw, outh, masks.data());
        else
          averageStrideTwoRows<4>(p, w, sh_, kw_, kh_, scale, d, outw, outh, masks.data());
      });
      return 0;
    }
#endif
    // Max pooling reads padding as -FLT_MAX, which no window's maximum can be below; averages
    // go through the padded plane only where no window reaches the padding. (Strides above 2
    // split the plane into more phases than the few taps of each window repay.)
    if ((type_ == 0 || interior) && sw_ <= 2 && sh_ <= 2) {
      const FlatWindow fw(w, h, pl, pr, pt, pb, kw_, kh_, 1, 1, sw_, sh_, outw, outh,
                          type_ == 0 ? -FLT_MAX : 0.f);
      if (fw.fits()) {
        flatPool(fw, in, top, opt);
        return 0;
      }
    }
    if (interior) {
      const float scale = 1.f / float(kw_ * kh_);
      // Blocks of output rows that stay in the first-level cache over all the taps.
      const int block = std::max(1, 2048 / outw);
      parallel_for(channels, opt, [&](int q) {
        const float* p = in.channel(q);
        float* d = top.channel(q);
        for (int oy = 0; oy < outh; oy += block)
          interiorRows(p + size_t(w) * oy * sh_, w, d + size_t(outw) * oy, outw,
                       std::min(block, outh - oy), scale);
      });
      return 0;
    }
    parallel_for(channels, opt, [&](int q) {
      const float* p = in.channel(q);
      float* d = top.channel(q);
      for (int oy = 0; oy < outh; oy++) {
        const int wy0 = oy * sh_ - pt, wy1 = wy0 + kh_;
        const int y0 = std::max(wy0, 0), y1 = std::min(wy1, h);
        for (int ox = 0; ox < outw; ox++) {
          const int wx0 = ox * sw_ - pl, wx1 = wx0 + kw_;
          const int x0 = std::max(wx0, 0), x1 = std::min(wx1, w);
          // A window may lie wholly outside the input (a stride past it into the tail): its
          // extents are then negative and count none; products of two extents need 64 bits.
          long long count;
          if (count_include_pad_) {
            const int cy1 = std::min(wy1 + pt, hlim) - pt, cx1 = std::min(wx1 + pl, wlim) - pl;
            count = extent(wy0, cy1) * extent(wx0, cx1);
          } else {
            count = extent(y0, y1) * extent(x0, x1);
          }
          d[size_t(outw) * oy + ox] = window(p, w, x0, x1, y0, y1, count);
        }
      }
    });
    return 0;
  }

 private:
  // Over the padded plane: max pooling at stride 1 in two passes, the rows' maxima over the
  // kernel's width and then those over its height; other strides and averages tap by tap.
  void flatPool(const FlatWindow& fw, const Mat& in, Mat& top, const Option& opt) const {
    const int kk = kw_ * kh_;
    const bool separable = type_ == 0 && sw_ == 1 && sh_ == 1 && kw_ > 1 && kh_ > 1;
    std::vector<int> across(kw_), down(kh_);
    for (int i = 0; i < kw_; i++) across[i] = i;
    for (int i = 0; i < kh_; i++) down[i] = i * fw.stride;
    const std::vector<float> ones(type_ == 1 ? kk : 0, 1.f);
    const float scale = 1.f / float(kk);
    parallel_for(in.c, opt, [&](int q) {
      float* plane = fw.plane();
      const float* src = channel_ptr(in, q);
      float* d = channel_ptr(top, q);
      if (separable) {
        fw.load(src, plane, 0, fw.phase_rows);
        const size_t n = size_t(fw.phase_rows - 1) * fw.stride + fw.outw;
        float* rowmax = thread_scratch(kScratchPoolRows, n + 16);
        flat_max(plane, across.data(), kw_, n, rowmax);
        flat_rows(fw, nullptr, plane, d, [&](size_t first, size_t m, float* dst) {
          flat_max(rowmax + first, down.data(), kh_, m, dst);
        });
      } else if (type_ == 0) {
        flat_rows(fw, src, plane, d, [&](size_t first, size_t m, float* dst) {
          flat_max(plane + first, fw.tap_at.data(), kk, m, dst);
        });
      } else {
        flat_rows(fw, src, plane, d, [&](size_t first, size_t m, float* dst) {
          flat_fma(plane + first, fw.tap_at.data(), ones.data(), kk, 0.f, m, dst, Activation());
        });
        const size_t n = size_t(fw.outw) * fw.outh;
        for (size_t i = 0; i < n; i++) d[i] *= scale;
      }
    });
  }

  // Max pooling with horizontal stride 2: per output row, the column maxima of the window's
  // input rows (padding, and windows past the input, read as -FLT_MAX), then the stride-2
  // maxima across kw_ of them; in registers for windows up to 3 wide, else in a padded row.
  void stridedMax(const Mat& in, Mat& top, int pl, int pt, const Option& opt) const {
    const int w = in.w, h = in.h, outw = top.w, outh = top.h;
    if (kw_ <= 3 && stride_two_max_rows_available()) {
      // Wide rows: the input rows that the output row kPoolAhead further down (or the next
      // channel's first) adds are prefetched. In a network the input is cold, and without
      // this the detector's pooling of 160 columns waited on memory for half its time; over
      // narrow rows the prefetches cost more than they save.
      const bool prefetch = w >= kPoolPrefetchWidth;
      const int fresh = std::min(kh_, sh_);
      parallel_for(in.c, opt, [&](int q) {
        const float* p = channel_ptr(in, q);
        float* d = channel_ptr(top, q);
        for (int oy = 0; oy < outh; oy++) {
          if (prefetch) {
            int ahead = oy + kPoolAhead, plane = q;
            if (ahead >= outh) ahead -= outh, plane++;
            const int ya = std::max(0, ahead * sh_ - pt + kh_ - fresh);
            const int yb = std::min(h, ahead * sh_ - pt + kh_);
            if (plane < in.c && yb > ya)
              prefetch_rows(channel_ptr(in, plane) + size_t(w) * ya, size_t(w), yb - ya, w);
          }
          const int y0 = std::max(0, oy * sh_ - pt), y1 = std::min(h, oy * sh_ - pt + kh_);
          stride_two_max_row(p + size_t(w) * y0, size_t(w), std::max(0, y1 - y0), w, pl, kw_,
                             d + size_t(outw) * oy, outw);
        }
      });
      return;
    }
    const int tw = (outw - 1) * 2 + kw_;  // padded columns the windows cover
    // The input's columns inside [0, tw - pl).
    const int cols = std::max(0, std::min(w, tw - pl));
    parallel_for(in.c, opt, [&](int q) {
      float* t = thread_scratch(kScratchPoolRows, size_t(tw) + 16);
      const float* p = channel_ptr(in, q);
      float* d = channel_ptr(top, q);
      for (int oy = 0; oy < outh; oy++) {
        std::fill(t, t + tw, -FLT_MAX);
        const int y0 = std::max(0, oy * sh_ - pt), y1 = std::min(h, oy * sh_ - pt + kh_);
        for (int y = y0; y < y1; y++) rowMax(t + pl, p + size_t(w) * y, cols);
        strideTwoMax(t, kw_, d + size_t(outw) * oy, outw);
      }
    });
  }

  // rows output rows from the input rows starting at p (all taps inside), tap by tap over all
  // of them: a short row's outputs alone would leave each sum waiting on the one before.
  void interiorRows(const float* p, int w, float* d, int outw, int rows, float scale) const {
    const int sw = sw_;
    const size_t n = size_t(outw) * rows;
    for (size_t i = 0; i < n; i++) d[i] = type_ == 0 ? -FLT_MAX : 0.f;
    for (int ky = 0; ky < kh_; ky++) {
      for (int kx = 0; kx < kw_; kx++) {
        for (int oy = 0; oy < rows; oy++) {
          const float* s = p + size_t(w) * (size_t(oy) * sh_ + ky) + kx;
          float* o = d + size_t(outw) * oy;
          if (type_ == 0)
            for (int ox = 0; ox < outw; ox++) o[ox] = std::max(o[ox], s[ox * sw]);
          else
            for (int ox = 0; ox < outw; ox++) o[ox] += s[ox * sw];
        }
      }
    }
    if (type_ == 1)
      for (size_t i = 0; i < n; i++) d[i] *= scale;
  }

  static long long extent(int from, int to) { return std::max(0LL, (long long)to - from); }

  // Max or average of p over columns [x0, x1) and rows [y0, y1); count divides the sum.
  float window(const float* p, int w, int x0, int x1, int y0, int y1, long long count) const {
    if (type_ == 0) {
      float m = -FLT_MAX;
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) m = std::max(m, p[size_t(w) * y + x]);
      return m;
    }
    float s = 0.f;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) s += p[size_t(w) * y + x];
    return count > 0 ? s / float(count) : 0.f;
  }

  int type_ = 0, kw_ = 0, kh_ = 0, sw_ = 1, sh_ = 1, pl_ = 0, pr_ = 0, pt_ = 0, pb_ = 0;
  int global_ = 0, pad_mode_ = 0, count_include_pad_ = 0, adaptive_ = 0, out_w_ = 0, out_h_ = 0;
};

DEFINE_LAYER_CREATOR(Pooling)

}  // namespace ncnn
