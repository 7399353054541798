#include "conv_common.h"

#include <climits>
#include <cstring>
#include <vector>

namespace ncnn {

bool ConvParams::load(const ParamDict& pd, bool with_group) {
  num_output = pd.get(0, 0);
  kernel_w = pd.get(1, 0);
  kernel_h = pd.get(11, kernel_w);
  dilation_w = pd.get(2, 1);
  dilation_h = pd.get(12, dilation_w);
  stride_w = pd.get(3, 1);
  stride_h = pd.get(13, stride_w);
  pad_left = pd.get(4, 0);
  pad_right = pd.get(15, pad_left);
  pad_top = pd.get(14, pad_left);
  pad_bottom = pd.get(16, pad_top);
  pad_value = pd.get(18, 0.f);
  bias_term = pd.get(5, 0);
  weight_data_size = pd.get(6, 0);
  int8_scale_term = pd.get(8, 0);
  group = with_group ? pd.get(7, 1) : 1;
  if (pd.get(19, 0) != 0) return false;  // weights as a second input are not supported
  if (!activation.load(pd.get(9, 0), pd.get(10, Mat()))) return false;
  const int kMax = 1 << 16;
  if (num_output <= 0 || num_output > kMax || kernel_w <= 0 || kernel_h <= 0 || kernel_w > 1024 ||
      kernel_h > 1024 || dilation_w <= 0 || dilation_h <= 0 || dilation_w > 1024 ||
      dilation_h > 1024 || stride_w <= 0 || stride_h <= 0 || stride_w > 1024 || stride_h > 1024 ||
      weight_data_size <= 0 || group <= 0)
    return false;
  const bool same = pad_left == -233 || pad_left == -234;
  if (!same && (pad_left < 0 || pad_right < 0 || pad_top < 0 || pad_bottom < 0 || pad_left > kMax ||
                pad_right > kMax || pad_top > kMax || pad_bottom > kMax))
    return false;
  if (num_output % group != 0) return false;
  return weight_data_size % (size_t(kernel_w) * kernel_h) == 0;
}

void ConvParams::resolve_padding(int w, int h, int* l, int* r, int* t, int* b) const {
  if (pad_left == -233 || pad_left == -234) {
    const int kew = dilation_w * (kernel_w - 1) + 1, keh = dilation_h * (kernel_h - 1) + 1;
    const int padw = std::max(0, (w + stride_w - 1) / stride_w * stride_w - stride_w + kew - w);
    const int padh = std::max(0, (h + stride_h - 1) / stride_h * stride_h - stride_h + keh - h);
    // -233 puts the odd pixel after the image, -234 before it.
    *l = pad_left == -233 ? padw / 2 : padw - padw / 2;
    *r = padw - *l;
    *t = pad_left == -233 ? padh / 2 : padh - padh / 2;
    *b = padh - *t;
    return;
  }
  *l = pad_left;
  *r = pad_right;
  *t = pad_top;
  *b = pad_bottom;
}

bool conv_geometry(const Mat& bottom, const ConvParams& p, ConvGeometry* g) {
  if (bottom.dims == 1)
    g->in = bottom.reshape(1, 1, bottom.w);
  else if (bottom.dims == 2)
    g->in = bottom.reshape(bottom.w, bottom.h, 1);
  else if (bottom.dims == 3)
    g->in = bottom;
  else
    return false;
  const Mat& in = g->in;
  if (in.empty() || in.elemsize != 4 || in.c % p.group != 0) return false;
  const size_t kk = size_t(p.kernel_w) * p.kernel_h;
  if (size_t(p.weight_data_size) != kk * size_t(in.c / p.group) * p.num_output) return false;
  p.resolve_padding(in.w, in.h, &g->pl, &g->pr, &g->pt, &g->pb);
  const int kew = p.dilation_w * (p.kernel_w - 1) + 1;
  const int keh = p.dilation_h * (p.kernel_h - 1) + 1;
  if (in.w + g->pl + g->pr < kew || in.h + g->pt + g->pb < keh) return false;
  g->outw = (in.w + g->pl + g->pr - kew) / p.stride_w + 1;
  g->outh = (in.h + g->pt + g->pb - keh) / p.stride_h + 1;
  return true;
}

int pack_conv_groups(const ConvParams& p, const Mat& weight, std::vector<PackedA>* packed) {
  const size_t kk = size_t(p.kernel_w) * p.kernel_h;
  const int ocg = p.num_output / p.group;
  const size_t per_group = size_t(p.weight_data_size) / p.group;
  if (size_t(p.weight_data_size) % p.group || per_group % (kk * ocg)) return -1;
  packed->resize(p.group);
  const float* w = weight;
  for (int g = 0; g < p.group; g++)
    pack_a(w + per_group * g, ocg, int(per_group / ocg), &(*packed)[g]);
  return 0;
}

int load_conv_weights(const ModelBin& mb, const ConvParams& p, int scale_count, Mat* weight,
                      Mat* bias) {
  *weight = mb.load(p.weight_data_size, 0);
  if (weight->empty()) return -100;
  if (p.bias_term) {
    *bias = mb.load(p.num_output, 1);
    if (bias->empty()) return -100;
  }
  if (p.int8_scale_term) {
    Mat weight_scales = mb.load(scale_count, 1);
    Mat input_scale = mb.load(1, 1);
    if (weight_scales.empty() || input_scale.empty()) return -100;
    if (p.int8_scale_term > 100 && mb.load(1, 1).empty()) return -100;
    if (weight->elemsize == 1) {
      // Run int8 weights in float: each output's weights are divided by its scale.
      Mat f(p.weight_data_size);
      const signed char* q = static_cast<const signed char*>(weight->data);
      const int per = p.weight_data_size / scale_count;
      const float* s = weight_scales;
      for (int i = 0; i < p.weight_data_size; i++) {
        const float sc = s[i / per];
        f[i] = sc == 0.f ? 0.f : q[i] / sc;
      }
      *weight = f;
    }
  } else if (weight->elemsize != 4) {
    return -1;  // int8 weights without their scales
  }
  return 0;
}

namespace {

size_t round8(size_t v) { return (v + 7) & ~size_t(7); }

// The input of a convolution laid out so that every kernel tap is a fixed offset from the
// output pixel it feeds: padded, and split by stride phase (for strides sx, sy, phase
// (py, px) holds the padded rows py, py + sy, ... and columns px, px + sx, ...). Output pixel
// (y, x) sits at flat index y * width + x; the grid's columns x >= outw are dropped.
struct FlatInput {
  Mat storage;  // the laid-out copy, when one was needed
  const float* data = nullptr;
  size_t cs = 0;        // floats per channel
  int width = 0;        // flat row length
  size_t readable = 0;  // floats of a channel that lie inside the allocation
  int maxoff = 0;       // the largest tap offset
  std::vector<int> off;
};

// Unpadded stride-1 input is used where it lies; anything else is copied once. flat_tiles:
// how many column tiles of the flat grid may be read (every one reads kGemmBlock columns).
bool make_flat(const ConvGeometry& g, const ConvParams& p, bool flat_tiles, FlatInput* f,
               const Option& opt) {
  const Mat& in = g.in;
  const int w = in.w, h = in.h, kw = p.kernel_w, kh = p.kernel_h;
  const int sx = p.stride_w, sy = p.stride_h, dx = p.dilation_w, dy = p.dilation_h;
  f->off.resize(size_t(kw) * kh);
  if (g.pl == 0 && g.pr == 0 && g.pt == 0 && g.pb == 0 && sx == 1 && sy == 1) {
    f->data = static_cast<const float*>(in.data);
    f->cs = in.cstep;
    f->width = w;
    f->readable = size_t(w) * h;
    for (int ky = 0; ky < kh; ky++)
      for (int kx = 0; kx < kw; kx++) f->off[size_t(ky) * kw + kx] = ky * dy * w + kx * dx;
    f->maxoff = f->off.back();
    return true;
  }
  const int wp = w + g.pl + g.pr, hp = h + g.pt + g.pb;
  const int w2 = (wp + sx - 1) / sx, h2 = (hp + sy - 1) / sy;
  const size_t plane = size_t(w2) * h2;
  int maxoff = 0;
  for (int ky = 0; ky < kh; ky++)
    for (int kx = 0; kx < kw; kx++) {
      const int phase = (ky * dy) % sy * sx + (kx * dx) % sx;
      const int o = int(phase * plane) + (ky * dy / sy) * w2 + kx * dx / sx;
      f->off[size_t(ky) * kw + kx] = o;
      maxoff = std::max(maxoff, o);
    }
  size_t cs = plane * sx * sy;
  if (flat_tiles) {
    const size_t n = size_t(g.outh) * w2;
    cs = std::max(cs, (n + kGemmBlock - 1) / kGemmBlock * kGemmBlock + maxoff);
  }
  cs = round8(cs);
  if (cs > size_t(INT_MAX)) return false;
  f->storage.create(int(cs), 1, in.c, 4u, opt.workspace_allocator);
  if (f->storage.empty()) return false;
  float* base = static_cast<float*>(f->storage.data);
  const size_t mcs = f->storage.cstep;
  for (int c = 0; c < in.c; c++) {
    const float* src = static_cast<const float*>(in.data) + in.cstep * c;
    float* dc = base + mcs * c;
    for (int py = 0; py < sy; py++)
      for (int px = 0; px < sx; px++) {
        float* d = dc + (size_t(py) * sx + px) * plane;
        // Padded columns px + sx * q of the picture: [q0, q1).
        const int q0 = std::min(w2, std::max(0, (g.pl - px + sx - 1) / sx));
        const int q1 = std::max(q0, std::min(w2, (g.pl + w - px + sx - 1) / sx));
        for (int r = 0; r < h2; r++, d += w2) {
          const int iy = py + r * sy - g.pt;
          if (iy < 0 || iy >= h) {
            std::fill(d, d + w2, p.pad_value);
            continue;
          }
          const float* row = src + size_t(w) * iy + px - g.pl;
          std::fill(d, d + q0, p.pad_value);
          if (sx == 1) {
            std::copy(row + q0, row + q1, d + q0);
          } else {
            for (int q = q0; q < q1; q++) d[q] = row[size_t(q) * sx];
          }
          std::fill(d + q1, d + w2, p.pad_value);
        }
      }
    std::fill(dc + plane * sx * sy, dc + cs, 0.f);
  }
  f->data = base;
  f->cs = mcs;
  f->width = w2;
  f->readable = cs;
  f->maxoff = maxoff;
  return true;
}

// The column tiles of one group's product. Flat: tiles run over the flat grid and read B
// where it lies (a few dropped columns per row). Packed: tiles run over the output pixels
// and each tile's rows are copied together first (for grids with many dropped columns).
class ConvSource : public TileSource {
 public:
  ConvSource(const FlatInput& f, int ic0, int taps, bool flat, float* out, size_t ocs, int outw,
             int outh)
      : f_(f), taps_(taps), flat_(flat), out_(out), ocs_(ocs), outw_(outw), outh_(outh) {
    data_ = f.data + f.cs * ic0;
    n_ = flat ? size_t(outh) * f.width : size_t(outh) * outw;
  }
  int tiles() const override { return int((n_ + kGemmBlock - 1) / kGemmBlock); }
  int width(int tile) const override {
    return int(std::min<size_t>(kGemmBlock, n_ - size_t(tile) * kGemmBlock));
  }
  BView rows(int tile, int c0, int c1, float* buf) const override {
    const size_t j0 = size_t(tile) * kGemmBlock;
    BView v;
    if (flat_) {
      // The last channel must not be read past what it holds.
      if (j0 + kGemmBlock + size_t(f_.maxoff) <= f_.readable) {
        v.base = data_ + f_.cs * c0 + j0 + (taps_ == 1 ? f_.off[0] : 0);
        v.cs = f_.cs;
        v.off = f_.off.data();
        v.taps = taps_;
        return v;
      }
      const int w = width(tile);
      float* d = buf;
      for (int c = c0; c < c1; c++)
        for (int t = 0; t < taps_; t++, d += kGemmBlock) {
          const float* s = data_ + f_.cs * c + f_.off[t] + j0;
          const size_t room = size_t(f_.off[t]) + j0 >= f_.readable
                                  ? 0
                                  : std::min<size_t>(w, f_.readable - f_.off[t] - j0);
          std::copy(s, s + room, d);
          std::fill(d + room, d + kGemmBlock, 0.f);
        }
    } else {
      const int w = width(tile);
      float* d = buf;
      for (int c = c0; c < c1; c++)
        for (int t = 0; t < taps_; t++, d += kGemmBlock) {
          const float* s = data_ + f_.cs * c + f_.off[t];
          for (int j = 0; j < w;) {
            const size_t o = j0 + j;
            const int y = int(o / outw_), x = int(o % outw_);
            const int len = std::min(w - j, outw_ - x);
            std::copy(s + size_t(y) * f_.width + x, s + size_t(y) * f_.width + x + len, d + j);
            j += len;
          }
          std::fill(d + w, d + kGemmBlock, 0.f);
        }
    }
    v.base = buf;
    v.cs = kGemmBlock;
    return v;
  }
  float* direct(int tile, size_t* ld) const override {
    const size_t j0 = size_t(tile) * kGemmBlock;
    if (width(tile) < kGemmBlock || (flat_ && f_.width != outw_)) return nullptr;
    *ld = ocs_;
    return out_ + j0;
  }
  void store(int tile, int r0, int r1, const float* acc) const override {
    const size_t j0 = size_t(tile) * kGemmBlock;
    const int w = width(tile);
    const int fw = flat_ ? f_.width : outw_;
    for (int j = 0; j < w;) {
      const size_t o = j0 + j;
      const int y = int(o / fw), x = int(o % fw);
      const int len = std::min(w - j, fw - x);
      const int keep = std::max(0, std::min(len, outw_ - x));
      if (y < outh_)
        for (int r = r0; r < r1; r++) {
          const float* a = acc + size_t(r - r0) * kGemmBlock + j;
          std::copy(a, a + keep, out_ + ocs_ * r + size_t(y) * outw_ + x);
        }
      j += len;
    }
  }

 private:
  const FlatInput& f_;
  const float* data_;
  int taps_;
  bool flat_;
  float* out_;
  size_t ocs_;
  int outw_, outh_;
  size_t n_;
};

}  // namespace

void conv_groups_gemm(const ConvGeometry& g, const ConvParams& p,
                      const std::vector<PackedA>& packed, const Mat& bias, Mat& top,
                      const Option& opt) {
  const int icg = g.in.c / p.group, ocg = p.num_output / p.group;
  const int taps = p.kernel_w * p.kernel_h;
  const float* b = bias.empty() ? nullptr : static_cast<const float*>(bias);
  // Reading B where it lies wastes the grid's dropped columns; past about one in eight it
  // pays to copy each tile's rows together instead.
  const int wp = g.in.w + g.pl + g.pr;
  const int fw = (wp + p.stride_w - 1) / p.stride_w;
  const bool flat = taps == 1 || size_t(fw - g.outw) * 8 <= size_t(g.outw);
  FlatInput f;
  if (!make_flat(g, p, flat, &f, opt)) throw std::bad_alloc();
  // Rows read in place are spread over more cache lines than copied ones.
  const int slice_rows = flat && taps == 1 ? 128 : 256;
  for (int gi = 0; gi < p.group; gi++) {
    float* out = static_cast<float*>(top.data) + top.cstep * (size_t(gi) * ocg);
    const ConvSource src(f, gi * icg, taps, flat, out, top.cstep, g.outw, g.outh);
    gemm_tiles(packed[gi], icg, taps, src, b ? b + gi * ocg : nullptr, p.activation, opt,
               slice_rows);
  }
}

}  // namespace ncnn
