#pragma once
// Helpers shared by the layer implementations.
#include <algorithm>
#include <cmath>
#include <vector>

#include <ncnn/layer.h>
#include <ncnn/mat.h>
#include <ncnn/option.h>

#include "worker_pool.h"

// Hot loops are compiled twice: for AVX2/FMA and for baseline x86-64; the loader picks one
// when the program starts, by what the CPU offers.
// (Not under ThreadSanitizer: the loader runs the ifunc resolvers before its runtime exists.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define NCNN_SIMD_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define NCNN_SIMD_CLONES
#endif

namespace ncnn {

// fn(i) for i in [0, n) on the pool, cut into shares runs of neighbouring indices (share t:
// [n * t / shares, n * (t + 1) / shares)) taken by up to threads threads; false, with nothing
// run, when the pool cannot take the loop.
template <typename Fn>
bool run_in_shares(int n, int threads, int shares, Fn& fn) {
  struct Loop {
    Fn* fn;
    int n, shares;
  } loop = {&fn, n, shares};
  auto share = [](void* context, int t) {
    const Loop& l = *static_cast<const Loop*>(context);
    const int i0 = int(static_cast<long long>(l.n) * t / l.shares);
    const int i1 = int(static_cast<long long>(l.n) * (t + 1) / l.shares);
    for (int i = i0; i < i1; i++) (*l.fn)(i);
  };
  return run_on_workers(threads, shares, share, &loop);
}

// Runs fn(i) for i in [0, n) on up to opt.num_threads threads of the worker pool, thread t
// taking the run i in [n * t / threads, n * (t + 1) / threads): neighbouring indices (rows,
// blocks of a plane, channels) stay on one thread, so threads share cache lines only where
// their runs meet and read little of each other's data; inline when one suffices, or when the
// pool is busy (see worker_pool.h).
template <typename Fn>
void parallel_for(int n, const Option& opt, Fn fn) {
  const int threads = std::min(std::min(n, std::max(1, opt.num_threads)), kMaxPoolThreads);
  if (threads > 1 && run_in_shares(n, threads, threads, fn)) return;
  for (int i = 0; i < n; i++) fn(i);
}

// As parallel_for, for loops of heavy items of about the same cost (whole passes of a
// convolution): the items are taken one by one, each by whichever thread comes free first, so
// that a thread the system slows down (a busy core, data in another core's cache) takes fewer
// of them instead of holding the loop up. Up to kMaxPoolShares items; more go in as many runs.
template <typename Fn>
void parallel_for_each(int n, const Option& opt, Fn fn) {
  const int threads = std::min(std::min(n, std::max(1, opt.num_threads)), kMaxPoolThreads);
  if (threads > 1 && run_in_shares(n, threads, std::min(n, kMaxPoolShares), fn)) return;
  for (int i = 0; i < n; i++) fn(i);
}

// The activations that Convolution, ConvolutionDepthWise, Deconvolution and InnerProduct may
// carry: 0 none, 1 ReLU, 2 leaky ReLU (slope), 3 clip (min, max), 4 sigmoid, 5 mish,
// 6 hard swish (alpha, beta). kActivationSwish is never read from a file: it is how the
// runtime has a layer apply the Swish layer that follows it (see fusion.h).
const int kActivationSwish = 100;
struct Activation {
  int type = 0;
  float p0 = 0.f, p1 = 0.f;

  // False for an unknown type or missing parameters.
  bool load(int activation_type, const Mat& params);
  void apply(float* p, size_t n) const;
};

// Sums in 16 float lanes (vectorisable without reassociating), combined in double.
double sum_of(const float* p, size_t n);
double squared_deviation(const float* p, size_t n, float mean);
// p[i] = p[i] * a + b.
void scale_shift(float* p, size_t n, float a, float b);

// Per-thread scratch buffers, grown as needed and kept for the next call. Each user has slots
// of its own, since one may run inside another (Winograd's products go through gemm_tiles).
enum ScratchSlot {
  kScratchFlatPlane,     // FlatWindow's padded plane (kept prepared between calls)
  kScratchFlatRows,      // flat_rows' block of output rows
  kScratchPoolRows,      // max pooling's row maxima
  kScratchGemmPartial,   // gemm_tiles: partial sums of a chunk of tiles
  kScratchGemmTile,      // gemm_tiles: a finished tile
  kScratchGemmRows,      // gemm_tiles: copied B rows
  kScratchWinoInput,     // Winograd: the transformed input of a pass
  kScratchWinoProducts,  // Winograd: the products of a pass
  kScratchWinoRows,      // Winograd: a worker's vertically transformed rows, padding row
  kScratchSlots
};
float* thread_scratch(ScratchSlot slot, size_t n);

// The most elements a layer may make when its parameters (pads, scale factors, output sizes)
// set its output's size: the shipped networks' largest blobs hold about 3 million (12 x 512 x
// 512), and a damaged .param must fail at once instead of filling gigabytes for minutes; one
// output at this bound (64 MB) is still made in a fraction of a second.
const double kMaxOutputElements = double(1 << 24);
// True when a w x h x c output (each counted from 0) stays within kMaxOutputElements.
inline bool output_within_bound(double w, double h = 1, double c = 1) {
  return w >= 0 && h >= 0 && c >= 0 && w * h * c <= kMaxOutputElements;
}

// In place over n floats, vectorised.
void sigmoid_inplace(float* p, size_t n);
void swish_inplace(float* p, size_t n);

// exp(x) to about 2 ulp, branch-free so that loops over it vectorise: x = n ln2 + r with
// |r| <= ln2 / 2, exp(r) by a degree-6 polynomial, 2^n through the exponent bits. NaN gives NaN
// (the vector forms clamp with x as the second operand, which min and max return when NaN).
// The constants of fast_exp, shared with its vector forms.
struct ExpConst {
  static constexpr float kMin = -87.3f, kMax = 88.7f;
  static constexpr float kLog2e = 1.44269504088896341f;
  static constexpr float kLn2Hi = 0.693359375f, kLn2Lo = -2.12194440e-4f;
  static constexpr float kP0 = 1.9875691500e-4f, kP1 = 1.3981999507e-3f, kP2 = 8.3334519073e-3f,
                         kP3 = 4.1665795894e-2f, kP4 = 1.6666665459e-1f, kP5 = 5.0000001201e-1f;
};

inline float fast_exp(float x) {
  using C = ExpConst;
  x = std::min(std::max(x, C::kMin), C::kMax);
  const float n = std::nearbyint(x * C::kLog2e);
  const float r = (x - n * C::kLn2Hi) - n * C::kLn2Lo;
  float p = C::kP0;
  p = p * r + C::kP1;
  p = p * r + C::kP2;
  p = p * r + C::kP3;
  p = p * r + C::kP4;
  p = p * r + C::kP5;
  p = p * r * r + r + 1.f;
  // NaN passes the clamp and makes p NaN; only its conversion to int must be kept defined.
  const int bits = ((n == n ? int(n) : 0) + 127) << 23;
  return p * __builtin_bit_cast(float, bits);
}

}  // namespace ncnn

namespace ncnn {

// Elements per channel (w * h * d) and the channel count of any Mat, 1-D to 4-D.
inline size_t plane_size(const Mat& m) { return size_t(m.w) * m.h * m.d; }
inline int channel_count(const Mat& m) { return m.dims >= 3 ? m.c : 1; }
inline float* channel_ptr(Mat& m, int q) {
  return static_cast<float*>(m.data) + (m.dims >= 3 ? m.cstep * q : 0);
}
inline const float* channel_ptr(const Mat& m, int q) {
  return static_cast<const float*>(m.data) + (m.dims >= 3 ? m.cstep * q : 0);
}

// A pass over fewer elements than this takes a few microseconds on one thread, less than
// waking the workers and moving the blob's cache lines between the cores costs: it stays on
// the calling thread.
const size_t kThreadedElements = size_t(1) << 16;
inline Option threads_for(size_t elements, const Option& opt) {
  Option o = opt;
  if (elements < kThreadedElements) o.num_threads = 1;
  return o;
}

// Applies fn(pointer, count) to each channel's elements, skipping the channel padding.
template <typename Fn>
void for_each_channel(Mat& m, const Option& opt, Fn fn) {
  const size_t n = plane_size(m);
  const int channels = channel_count(m);
  parallel_for(channels, threads_for(n * channels, opt), [&](int q) { fn(channel_ptr(m, q), n); });
}

}  // namespace ncnn

namespace ncnn {

// Axis sizes from the outermost: 1-D [w], 2-D [h, w], 3-D [c, h, w], 4-D [c, d, h, w].
inline std::vector<int> outer_shape(const Mat& m) {
  switch (m.dims) {
    case 1:
      return {m.w};
    case 2:
      return {m.h, m.w};
    case 3:
      return {m.c, m.h, m.w};
    case 4:
      return {m.c, m.d, m.h, m.w};
    default:
      return {};
  }
}

// A new Mat of the given outermost-first shape (1 to 4 axes).
inline void create_outer(Mat& m, const std::vector<int>& s, Allocator* allocator) {
  if (s.size() == 1) m.create(s[0], 4u, allocator);
  if (s.size() == 2) m.create(s[1], s[0], 4u, allocator);
  if (s.size() == 3) m.create(s[2], s[1], s[0], 4u, allocator);
  if (s.size() == 4) m.create(s[3], s[2], s[1], s[0], 4u, allocator);
}

}  // namespace ncnn

namespace ncnn {

// The "channel" units of per-channel layers (BatchNorm, Scale, PReLU): each element of a
// 1-D blob, each row of a 2-D blob, each channel of a 3-D or 4-D blob.
inline int unit_count(const Mat& m) { return m.dims == 1 ? m.w : (m.dims == 2 ? m.h : m.c); }

template <typename Fn>
void for_each_unit(Mat& m, const Option& opt, Fn fn) {
  float* base = static_cast<float*>(m.data);
  if (m.dims == 1) {
    for (int i = 0; i < m.w; i++) fn(i, base + i, size_t(1));
  } else if (m.dims == 2) {
    for (int i = 0; i < m.h; i++) fn(i, base + size_t(m.w) * i, size_t(m.w));
  } else {
    const size_t n = plane_size(m);
    parallel_for(m.c, threads_for(n * m.c, opt), [&](int q) { fn(q, base + m.cstep * q, n); });
  }
}

}  // namespace ncnn
