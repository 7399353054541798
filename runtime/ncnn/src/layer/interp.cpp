// Interp: resizes each channel by nearest, bilinear or bicubic interpolation, to a scale
// factor or to a fixed size; optionally with the corners aligned.
#include <cstdint>
#include <cstring>

#include "common.h"
#include "direct_kernels.h"
#include "fusion.h"
#include "gemm.h"

namespace ncnn {

namespace {

// Source index pairs and weights of each output position along one axis.
struct Taps {
  std::vector<int> i0, i1;
  std::vector<float> a;  // weight of i1
};

Taps linearTaps(int in, int out, bool align_corner) {
  Taps t;
  t.i0.resize(out);
  t.i1.resize(out);
  t.a.resize(out);
  const double scale =
      align_corner ? (out > 1 ? double(in - 1) / (out - 1) : 0.0) : double(in) / out;
  for (int x = 0; x < out; x++) {
    float f = align_corner ? float(x * scale) : float((x + 0.5) * scale - 0.5);
    if (f < 0.f) f = 0.f;
    int s = int(std::floor(f));
    float frac = f - s;
    if (s >= in - 1) {
      s = in - 1;
      frac = 0.f;
    }
    t.i0[x] = s;
    t.i1[x] = std::min(s + 1, in - 1);
    t.a[x] = frac;
  }
  return t;
}

// Bicubic weights (A = -0.75) of the four taps around each output position.
void cubicTaps(int in, int out, bool align_corner, std::vector<int>& idx, std::vector<float>& wts) {
  idx.resize(size_t(out) * 4);
  wts.resize(size_t(out) * 4);
  const double scale =
      align_corner ? (out > 1 ? double(in - 1) / (out - 1) : 0.0) : double(in) / out;
  const float A = -0.75f;
  for (int x = 0; x < out; x++) {
    const float f = align_corner ? float(x * scale) : float((x + 0.5) * scale - 0.5);
    const int s = int(std::floor(f));
    const float t = f - s;
    const float w0 = ((A * (t + 1) - 5 * A) * (t + 1) + 8 * A) * (t + 1) - 4 * A;
    const float w1 = ((A + 2) * t - (A + 3)) * t * t + 1;
    const float w2 = ((A + 2) * (1 - t) - (A + 3)) * (1 - t) * (1 - t) + 1;
    const float w3 = 1.f - w0 - w1 - w2;
    const float w[4] = {w0, w1, w2, w3};
    for (int k = 0; k < 4; k++) {
      idx[size_t(x) * 4 + k] = std::min(std::max(s - 1 + k, 0), in - 1);
      wts[size_t(x) * 4 + k] = w[k];
    }
  }
}

// Output rows [y_begin, y_end) of one plane, written from dst on.
NCNN_SIMD_CLONES
void bilinearPlane(const float* src, int w, float* dst, int outw, int y_begin, int y_end,
                   const Taps& tx, const Taps& ty) {
  std::vector<float> r0(outw), r1(outw);
  int cached0 = -1, cached1 = -1;
  auto hrow = [&](int sy, float* row) {
    const float* s = src + size_t(w) * sy;
    for (int x = 0; x < outw; x++) row[x] = s[tx.i0[x]] * (1.f - tx.a[x]) + s[tx.i1[x]] * tx.a[x];
  };
  for (int y = y_begin; y < y_end; y++) {
    const int y0 = ty.i0[y], y1 = ty.i1[y];
    if (y0 != cached0) {
      if (y0 == cached1) {
        std::swap(r0, r1);
        cached0 = cached1;
        cached1 = -1;
      } else {
        hrow(y0, r0.data());
        cached0 = y0;
      }
    }
    if (y1 != cached1) {
      hrow(y1, r1.data());
      cached1 = y1;
    }
    const float b = ty.a[y];
    float* d = dst + size_t(outw) * (y - y_begin);
    for (int x = 0; x < outw; x++) d[x] = r0[x] * (1.f - b) + r1[x] * b;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Bilinear over sixteen lanes: each run of 16 output columns takes its two taps from the 32
// source columns after the run's first (one two-register permute) when they lie there, as
// they do when upsampling and when halving, else by gathers. The sums are those of the
// compiled loops above, to the bit: s0 * (1 - a) fused with the product s1 * a.
struct WideTaps {
  std::vector<int> i0, i1;   // per column, from the run's base when it permutes
  std::vector<float> a, ra;  // weight of i1, and 1 - a
  std::vector<int> base;     // per run of 16: its first source column, or -1 to gather
  std::vector<char> narrow;  // per run: its taps lie in the 16 columns from the base
};

WideTaps wideTaps(const Taps& t) {
  const int n = int(t.a.size()), runs = (n + 15) / 16;
  WideTaps wt;
  wt.i0.resize(size_t(runs) * 16);
  wt.i1.resize(size_t(runs) * 16);
  wt.a.resize(size_t(runs) * 16);
  wt.ra.resize(size_t(runs) * 16);
  wt.base.resize(runs);
  wt.narrow.resize(runs);
  for (int r = 0; r < runs; r++) {
    const int x0 = 16 * r, x1 = std::min(n, x0 + 16);
    int lo = t.i0[x0], hi = t.i0[x0];
    for (int x = x0; x < x1; x++) {
      lo = std::min(lo, std::min(t.i0[x], t.i1[x]));
      hi = std::max(hi, std::max(t.i0[x], t.i1[x]));
    }
    const bool permute = hi - lo < 32;
    wt.base[r] = permute ? lo : -1;
    wt.narrow[r] = hi - lo < 16;
    for (int x = x0; x < x0 + 16; x++) {
      const int k = std::min(x, x1 - 1);  // lanes past the end repeat the last column
      wt.i0[x] = t.i0[k] - (permute ? lo : 0);
      wt.i1[x] = t.i1[k] - (permute ? lo : 0);
      wt.a[x] = t.a[k];
      wt.ra[x] = 1.f - t.a[k];
    }
  }
  return wt;
}

// One source row s (w columns) resized across into row (outw columns, rounded up to 16).
NCNN_AVX512 void bilinearRow16(const float* s, int w, const WideTaps& t, int outw, float* row) {
  const int runs = (outw + 15) / 16;
  for (int r = 0; r < runs; r++) {
    const __m512i k0 = _mm512_loadu_si512(t.i0.data() + 16 * r);
    const __m512i k1 = _mm512_loadu_si512(t.i1.data() + 16 * r);
    __m512 v0, v1;
    const int b = t.base[r];
    if (b >= 0) {
      const int left = w - b;  // source columns from the base on
      const __mmask16 m0 = left >= 16 ? __mmask16(0xffff) : __mmask16((1u << left) - 1);
      const __mmask16 m1 = left >= 32  ? __mmask16(0xffff)
                           : left > 16 ? __mmask16((1u << (left - 16)) - 1)
                                       : __mmask16(0);
      const __m512 lo = _mm512_maskz_loadu_ps(m0, s + b);
      if (t.narrow[r]) {
        v0 = _mm512_maskz_permutexvar_ps(0xffff, k0, lo);
        v1 = _mm512_maskz_permutexvar_ps(0xffff, k1, lo);
      } else {
        const __m512 hi = _mm512_maskz_loadu_ps(m1, s + b + 16);
        v0 = _mm512_permutex2var_ps(lo, k0, hi);
        v1 = _mm512_permutex2var_ps(lo, k1, hi);
      }
    } else {
      v0 = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, k0, s, 4);
      v1 = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, k1, s, 4);
    }
    const __m512 a = _mm512_loadu_ps(t.a.data() + 16 * r);
    const __m512 ra = _mm512_loadu_ps(t.ra.data() + 16 * r);
    _mm512_storeu_ps(row + 16 * r, _mm512_fmadd_ps(v0, ra, _mm512_mul_ps(v1, a)));
  }
}

NCNN_AVX512 void bilinearPlane16(const float* src, int w, float* dst, int outw, int y_begin,
                                 int y_end, bool stream, const WideTaps& tx, const Taps& ty) {
  const size_t padded = (size_t(outw) + 15) / 16 * 16;
  std::vector<float> r0(padded), r1(padded);
  int cached0 = -1, cached1 = -1;
  const int full = outw / 16 * 16;
  const __mmask16 tail = __mmask16((1u << (outw - full)) - 1);
  for (int y = y_begin; y < y_end; y++) {
    const int y0 = ty.i0[y], y1 = ty.i1[y];
    if (y0 != cached0) {
      if (y0 == cached1) {
        std::swap(r0, r1);
        cached0 = cached1;
        cached1 = -1;
      } else {
        bilinearRow16(src + size_t(w) * y0, w, tx, outw, r0.data());
        cached0 = y0;
      }
    }
    if (y1 != cached1) {
      bilinearRow16(src + size_t(w) * y1, w, tx, outw, r1.data());
      cached1 = y1;
    }
    const __m512 b = _mm512_set1_ps(ty.a[y]), rb = _mm512_set1_ps(1.f - ty.a[y]);
    float* d = dst + size_t(outw) * (y - y_begin);
    int x = 0;
    if (stream && reinterpret_cast<uintptr_t>(d) % 64 == 0)
      for (; x < full; x += 16)
        _mm512_stream_ps(d + x, _mm512_fmadd_ps(_mm512_loadu_ps(r0.data() + x), rb,
                                                _mm512_mul_ps(_mm512_loadu_ps(r1.data() + x), b)));
    for (; x < full; x += 16)
      _mm512_storeu_ps(d + x, _mm512_fmadd_ps(_mm512_loadu_ps(r0.data() + x), rb,
                                              _mm512_mul_ps(_mm512_loadu_ps(r1.data() + x), b)));
    if (tail)
      _mm512_mask_storeu_ps(d + x, tail,
                            _mm512_fmadd_ps(_mm512_loadu_ps(r0.data() + x), rb,
                                            _mm512_mul_ps(_mm512_loadu_ps(r1.data() + x), b)));
  }
  if (stream) _mm_sfence();
}
#endif

// o[2x] = o[2x + 1] = s[x] over w source columns.
NCNN_SIMD_CLONES void doubleColumns(const float* __restrict s, int w, float* __restrict o) {
  for (int x = 0; x < w; x++) o[2 * x] = o[2 * x + 1] = s[x];
}

}  // namespace

class Interp : public Layer, public RowSource {
 public:
  Interp() { one_blob_only = true; }

  int load_param(const ParamDict& pd) override {
    resize_type_ = pd.get(0, 0);
    height_scale_ = pd.get(1, 1.f);
    width_scale_ = pd.get(2, 1.f);
    output_height_ = pd.get(3, 0);
    output_width_ = pd.get(4, 0);
    align_corner_ = pd.get(6, 0);
    if (pd.get(5, 0) != 0) return -1;  // size taken from a second input: not supported
    if (resize_type_ < 1 || resize_type_ > 3) return -1;
    if (output_height_ < 0 || output_width_ < 0 || !(height_scale_ > 0.f) ||
        !(width_scale_ > 0.f) || height_scale_ > 65536.f || width_scale_ > 65536.f ||
        !output_within_bound(output_width_, std::max(output_height_, 1)))
      return -1;
    return 0;
  }

  int forward(const Mat& bottom, Mat& top, const Option& opt) const override {
    if (bottom.dims < 1 || bottom.dims > 3) return -1;
    // A 1-D blob is c pixels of 1 x 1; a 2-D blob is resized along w only.
    Mat in = bottom;
    if (bottom.dims == 1) in = bottom.reshape(1, 1, bottom.w);
    if (in.empty()) return -100;
    const int w = in.w, h = bottom.dims == 2 ? 1 : in.h;
    const int channels = bottom.dims == 2 ? in.h : in.c;
    int outw, outh;
    if (!out_size(w, h, bottom.dims, channels, &outw, &outh)) return -1;
    if (bottom.dims == 2)
      top.create(outw, channels, 4u, opt.blob_allocator);
    else
      top.create(outw, outh, channels, 4u, opt.blob_allocator);
    if (top.empty()) return -100;
    auto src = [&](int q) {
      return bottom.dims == 2 ? static_cast<const float*>(in.data) + size_t(w) * q
                              : static_cast<const float*>(in.channel(q).data);
    };
    auto dst = [&](int q) {
      return bottom.dims == 2 ? static_cast<float*>(top.data) + size_t(outw) * q
                              : static_cast<float*>(top.channel(q).data);
    };
    const bool ac = align_corner_ != 0;
    if (resize_type_ == 1) {
      const float ws = output_width_ ? float(w) / outw : 1.f / width_scale_;
      const float hs = output_height_ ? float(h) / outh : 1.f / height_scale_;
      std::vector<int> xs(outw);
      for (int x = 0; x < outw; x++) xs[x] = std::min(int(x * ws), w - 1);
      // Twice the width (the feature pyramids' upsampling): each column doubled in place of
      // the gather. A row that repeats the source row of the one above is a copy of it.
      bool doubled = outw == 2 * w;
      for (int x = 0; x < outw && doubled; x++) doubled = xs[x] == x / 2;
      parallel_for(channels, opt, [&](int q) {
        const float* s = src(q);
        float* d = dst(q);
        int last = -1;
        for (int y = 0; y < outh; y++) {
          const int sy = std::min(int(y * hs), h - 1);
          float* o = d + size_t(outw) * y;
          if (sy == last)
            std::memcpy(o, o - outw, sizeof(float) * size_t(outw));
          else if (doubled)
            doubleColumns(s + size_t(w) * sy, w, o);
          else
            for (int x = 0; x < outw; x++) o[x] = s[size_t(w) * sy + xs[x]];
          last = sy;
        }
      });
      return 0;
    }
    if (resize_type_ == 2) {
      const Taps tx = linearTaps(w, outw, ac), ty = linearTaps(h, outh, ac);
      // Fewer channels than threads (a colour picture): each plane in bands of rows, each band
      // computing its own first source rows, the same sums.
      const int threads = std::max(1, opt.num_threads);
      const int bands = channels >= threads ? 1 : std::min(outh, 2 * threads / channels + 1);
      auto rows = [&](int j, int* q, int* y0, int* y1) {
        *q = j / bands;
        *y0 = int(int64_t(outh) * (j % bands) / bands);
        *y1 = int(int64_t(outh) * (j % bands + 1) / bands);
      };
#if defined(__x86_64__) && defined(__GNUC__)
      if (simd_level() >= 2) {
        const WideTaps wt = wideTaps(tx);
        // Planes of a megabyte and more leave the caches before the next layer reads them:
        // streaming stores skip reading each destination line first.
        const bool stream = size_t(outw) * outh >= (size_t(1) << 18);
        parallel_for(channels * bands, opt, [&](int j) {
          int q, y0, y1;
          rows(j, &q, &y0, &y1);
          bilinearPlane16(src(q), w, dst(q) + size_t(outw) * y0, outw, y0, y1, stream, wt, ty);
        });
        return 0;
      }
#endif
      parallel_for(channels * bands, opt, [&](int j) {
        int q, y0, y1;
        rows(j, &q, &y0, &y1);
        bilinearPlane(src(q), w, dst(q) + size_t(outw) * y0, outw, y0, y1, tx, ty);
      });
      return 0;
    }
    std::vector<int> ix, iy;
    std::vector<float> wx, wy;
    cubicTaps(w, outw, ac, ix, wx);
    cubicTaps(h, outh, ac, iy, wy);
    parallel_for(channels, opt, [&](int q) {
      const float* s = src(q);
      float* d = dst(q);
      std::vector<float> rows(size_t(outw) * 4);
      for (int y = 0; y < outh; y++) {
        for (int k = 0; k < 4; k++) {
          const float* r = s + size_t(w) * iy[size_t(y) * 4 + k];
          float* o = rows.data() + size_t(outw) * k;
          for (int x = 0; x < outw; x++) {
            const int* xi = &ix[size_t(x) * 4];
            const float* xw = &wx[size_t(x) * 4];
            o[x] = r[xi[0]] * xw[0] + r[xi[1]] * xw[1] + r[xi[2]] * xw[2] + r[xi[3]] * xw[3];
          }
        }
        const float* yw = &wy[size_t(y) * 4];
        for (int x = 0; x < outw; x++)
          d[size_t(outw) * y + x] = rows[x] * yw[0] + rows[outw + x] * yw[1] +
                                    rows[2 * outw + x] * yw[2] + rows[3 * outw + x] * yw[3];
      }
    });
    return 0;
  }

  // Bilinear on 3-D blobs only: the other kinds have no reader that goes pixel by pixel in the
  // networks met so far.
  bool row_shape(const Mat& bottom, int* w, int* h, int* c) const override {
    if (resize_type_ != 2 || bottom.dims != 3 || bottom.empty() || bottom.elemsize != 4)
      return false;
    *c = bottom.c;
    return out_size(bottom.w, bottom.h, 3, bottom.c, w, h);
  }

  int forward_rows(const Mat& bottom, int y0, int y1, float* out, size_t ocs,
                   const Option&) const override {
    int outw, outh, c;
    if (!row_shape(bottom, &outw, &outh, &c) || y0 < 0 || y1 > outh || y0 >= y1) return -1;
    const bool ac = align_corner_ != 0;
    const Taps tx = linearTaps(bottom.w, outw, ac), ty = linearTaps(bottom.h, outh, ac);
#if defined(__x86_64__) && defined(__GNUC__)
    if (simd_level() >= 2) {
      const WideTaps wt = wideTaps(tx);
      for (int q = 0; q < c; q++)
        bilinearPlane16(channel_ptr(bottom, q), bottom.w, out + ocs * size_t(q), outw, y0, y1,
                        false, wt, ty);
      return 0;
    }
#endif
    for (int q = 0; q < c; q++)
      bilinearPlane(channel_ptr(bottom, q), bottom.w, out + ocs * size_t(q), outw, y0, y1, tx, ty);
    return 0;
  }

 private:
  // The output's width and height for an input of w x h (dims as given), false when out of
  // bounds. Scaled sizes are products of floats, as ever, but tested before they become ints:
  // they may exceed what an int holds.
  bool out_size(int w, int h, int dims, int channels, int* outw, int* outh) const {
    const double sizew = output_width_ ? output_width_ : std::floor(float(w) * width_scale_);
    const double sizeh = dims == 2        ? 1
                         : output_height_ ? output_height_
                                          : std::floor(float(h) * height_scale_);
    if (!(sizew >= 1 && sizeh >= 1) || !output_within_bound(sizew, sizeh, channels)) return false;
    *outw = int(sizew);
    *outh = int(sizeh);
    return true;
  }

  int resize_type_ = 0, output_height_ = 0, output_width_ = 0, align_corner_ = 0;
  float height_scale_ = 1.f, width_scale_ = 1.f;
};

DEFINE_LAYER_CREATOR(Interp)

}  // namespace ncnn
