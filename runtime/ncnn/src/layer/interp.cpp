// Interp: resizes each channel by nearest, bilinear or bicubic interpolation, to a scale
// factor or to a fixed size; optionally with the corners aligned.
#include <cstring>

#include "common.h"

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

NCNN_SIMD_CLONES
void bilinearPlane(const float* src, int w, int, float* dst, int outw, int outh, const Taps& tx,
                   const Taps& ty) {
  std::vector<float> r0(outw), r1(outw);
  int cached0 = -1, cached1 = -1;
  auto hrow = [&](int sy, float* row) {
    const float* s = src + size_t(w) * sy;
    for (int x = 0; x < outw; x++) row[x] = s[tx.i0[x]] * (1.f - tx.a[x]) + s[tx.i1[x]] * tx.a[x];
  };
  for (int y = 0; y < outh; y++) {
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
    float* d = dst + size_t(outw) * y;
    for (int x = 0; x < outw; x++) d[x] = r0[x] * (1.f - b) + r1[x] * b;
  }
}

// o[2x] = o[2x + 1] = s[x] over w source columns.
NCNN_SIMD_CLONES void doubleColumns(const float* __restrict s, int w, float* __restrict o) {
  for (int x = 0; x < w; x++) o[2 * x] = o[2 * x + 1] = s[x];
}

}  // namespace

class Interp : public Layer {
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
    // Scaled sizes are products of floats, as ever, but tested before they become ints: they
    // may exceed what an int holds.
    const double sizew = output_width_ ? output_width_ : std::floor(float(w) * width_scale_);
    const double sizeh = bottom.dims == 2 ? 1
                         : output_height_ ? output_height_
                                          : std::floor(float(h) * height_scale_);
    if (!(sizew >= 1 && sizeh >= 1) || !output_within_bound(sizew, sizeh, channels)) return -1;
    const int outw = int(sizew), outh = int(sizeh);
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
      parallel_for(channels, opt,
                   [&](int q) { bilinearPlane(src(q), w, h, dst(q), outw, outh, tx, ty); });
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

 private:
  int resize_type_ = 0, output_height_ = 0, output_width_ = 0, align_corner_ = 0;
  float height_scale_ = 1.f, width_scale_ = 1.f;
};

DEFINE_LAYER_CREATOR(Interp)

}  // namespace ncnn
