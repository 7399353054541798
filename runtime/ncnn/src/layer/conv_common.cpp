#include "conv_common.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "flat_window.h"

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
  // What the pads add to the input the layer copies and reads is bounded as outputs are: a
  // large stride would otherwise keep the output small while each band copies gigabytes.
  const double padded = (double(in.w) + g->pl + g->pr) * (double(in.h) + g->pt + g->pb);
  if (!output_within_bound(padded - double(in.w) * in.h, 1, in.c)) return false;
  g->outw = (in.w + g->pl + g->pr - kew) / p.stride_w + 1;
  g->outh = (in.h + g->pt + g->pb - keh) / p.stride_h + 1;
  // Pads and dilation from the file set the output's size: bounded as every such layer is.
  return output_within_bound(g->outw, g->outh, p.num_output);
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

// d[q] = s[q * stride] for q < n (stride 2 goes through split_columns instead).
void gather(const float* __restrict s, int stride, int n, float* __restrict d) {
  if (stride == 1) {
    std::copy(s, s + n, d);
    return;
  }
  for (int q = 0; q < n; q++) d[q] = s[size_t(q) * stride];
}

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

// Unpadded stride-1 input is used where it lies. Anything else is copied, in bands of
// output rows when the copy would be large, so that each band's copy is still in cache when
// the products read it. plan() lays out a band of `rows` output rows; fill() copies the
// input under the output rows [y0, y1) (at most `rows` of them) into it.
class FlatPlan {
 public:
  FlatPlan(const ConvGeometry& g, const ConvParams& p) : g_(g), p_(p) {}

  bool in_place() const {
    return g_.pl == 0 && g_.pr == 0 && g_.pt == 0 && g_.pb == 0 && p_.stride_w == 1 &&
           p_.stride_h == 1;
  }

  // Output rows per band: all of them unless the whole copy would pass ~512 KB; then bands
  // of ~256 KB.
  int band_rows() const {
    if (in_place()) return g_.outh;
    const size_t wp = size_t(g_.in.w) + g_.pl + g_.pr;
    const size_t per_row = size_t(g_.in.c) * wp * p_.stride_h;  // floats per output row
    if (per_row * g_.outh <= 131072) return g_.outh;
    return int(std::max<size_t>(1, std::min<size_t>(g_.outh, 65536 / per_row)));
  }

  bool plan(int rows, FlatInput* f, const Option& opt) const {
    const Mat& in = g_.in;
    const int w = in.w, h = in.h, kw = p_.kernel_w, kh = p_.kernel_h;
    const int sx = p_.stride_w, sy = p_.stride_h, dx = p_.dilation_w, dy = p_.dilation_h;
    f->off.resize(size_t(kw) * kh);
    if (in_place()) {
      f->data = static_cast<const float*>(in.data);
      f->cs = in.cstep;
      f->width = w;
      f->readable = size_t(w) * h;
      for (int ky = 0; ky < kh; ky++)
        for (int kx = 0; kx < kw; kx++) f->off[size_t(ky) * kw + kx] = ky * dy * w + kx * dx;
      f->maxoff = f->off.back();
      return true;
    }
    const int wp = w + g_.pl + g_.pr;
    const int hp = (rows - 1) * sy + dy * (kh - 1) + 1;  // padded rows under the band
    w2_ = (wp + sx - 1) / sx;
    h2_ = (hp + sy - 1) / sy;
    plane_ = size_t(w2_) * h2_;
    int maxoff = 0;
    for (int ky = 0; ky < kh; ky++)
      for (int kx = 0; kx < kw; kx++) {
        const int phase = (ky * dy) % sy * sx + (kx * dx) % sx;
        const int o = int(phase * plane_) + (ky * dy / sy) * w2_ + kx * dx / sx;
        f->off[size_t(ky) * kw + kx] = o;
        maxoff = std::max(maxoff, o);
      }
    // Room for every tile's reads past the band's last output pixel.
    cs_ = round8(std::max(plane_ * sx * sy, size_t(rows) * w2_ + kGemmBlock + size_t(maxoff)));
    if (cs_ > size_t(INT_MAX)) return false;
    f->storage.create(int(cs_), 1, in.c, 4u, opt.workspace_allocator);
    if (f->storage.empty()) return false;
    f->data = static_cast<const float*>(f->storage.data);
    f->cs = f->storage.cstep;
    f->width = w2_;
    f->readable = cs_;
    f->maxoff = maxoff;
    return true;
  }

  void fill(int y0, FlatInput* f) const {
    if (in_place()) return;
    const Mat& in = g_.in;
    const int w = in.w, h = in.h, sx = p_.stride_w, sy = p_.stride_h;
    float* base = static_cast<float*>(f->storage.data);
    for (int c = 0; c < in.c; c++) {
      const float* src = static_cast<const float*>(in.data) + in.cstep * c;
      float* dc = base + f->cs * c;
      for (int py = 0; py < sy; py++) {
        if (sx == 2) {
          fillPairs(src, y0, py, dc + size_t(py) * 2 * plane_);
          continue;
        }
        for (int px = 0; px < sx; px++) {
          float* d = dc + (size_t(py) * sx + px) * plane_;
          // Padded columns px + sx * q of the picture: [q0, q1).
          const int q0 = std::min(w2_, std::max(0, (g_.pl - px + sx - 1) / sx));
          const int q1 = std::max(q0, std::min(w2_, (g_.pl + w - px + sx - 1) / sx));
          for (int r = 0; r < h2_; r++, d += w2_) {
            const int iy = y0 * sy + py + r * sy - g_.pt;
            if (iy < 0 || iy >= h) {
              std::fill(d, d + w2_, p_.pad_value);
              continue;
            }
            const float* row = src + size_t(w) * iy + px - g_.pl;
            std::fill(d, d + q0, p_.pad_value);
            gather(row + size_t(q0) * sx, sx, q1 - q0, d + q0);
            std::fill(d + q1, d + w2_, p_.pad_value);
          }
        }
      }
      std::fill(dc + plane_ * sx * sy, dc + cs_, 0.f);
    }
  }

 private:
  // Both column phases of row phase py at stride 2 (d: the first of the two planes), each
  // picture row split in one pass.
  void fillPairs(const float* src, int y0, int py, float* d) const {
    const int w = g_.in.w, h = g_.in.h, sy = p_.stride_h;
    float* d1 = d + plane_;
    // Picture columns of each phase: [a0, a1) and [b0, b1).
    const int a0 = std::min(w2_, (g_.pl + 1) / 2), a1 = std::min(w2_, (g_.pl + w + 1) / 2);
    const int b0 = std::min(w2_, g_.pl / 2), b1 = std::min(w2_, (g_.pl + w) / 2);
    for (int r = 0; r < h2_; r++, d += w2_, d1 += w2_) {
      const int iy = y0 * sy + py + r * sy - g_.pt;
      if (iy < 0 || iy >= h) {
        std::fill(d, d + w2_, p_.pad_value);
        std::fill(d1, d1 + w2_, p_.pad_value);
        continue;
      }
      std::fill(d, d + a0, p_.pad_value);
      std::fill(d + a1, d + w2_, p_.pad_value);
      std::fill(d1, d1 + b0, p_.pad_value);
      std::fill(d1 + b1, d1 + w2_, p_.pad_value);
      split_columns(src + size_t(w) * iy, 0, w, 1, g_.pl, d, d1, 0);
    }
  }

  const ConvGeometry& g_;
  const ConvParams& p_;
  mutable int w2_ = 0, h2_ = 0;
  mutable size_t plane_ = 0, cs_ = 0;
};

// How a convolution's output pixels are cut into column tiles.
enum class TileMode {
  kFlat,    // runs of the flat grid, B read where it lies (the grid's dropped columns computed)
  kRows,    // pieces of one output row, B read where it lies
  kPacked,  // runs of output pixels, each tile's B rows copied together first
};

// The column tiles of one group's product.
class ConvSource : public TileSource {
 public:
  // The output rows [y0, y0 + rows) of one band; out points at the band's first row.
  ConvSource(const FlatInput& f, int ic0, const ConvParams& p, const ConvGeometry& g, TileMode mode,
             bool skip_padding, float* out, size_t ocs, int y0, int rows)
      : f_(f),
        p_(p),
        h_(g.in.h),
        pt_(g.pt),
        taps_(p.kernel_w * p.kernel_h),
        mode_(mode),
        skip_(skip_padding),
        out_(out),
        ocs_(ocs),
        outw_(g.outw),
        outh_(rows),
        y0_(y0) {
    data_ = f.data + f.cs * ic0;
    per_row_ = (outw_ + kGemmBlock - 1) / kGemmBlock;
    n_ = mode == TileMode::kFlat ? size_t(outh_) * f.width : size_t(outh_) * outw_;
    dense_off_.resize(taps_);
    for (int t = 0; t < taps_; t++) dense_off_[t] = t * kGemmBlock;
  }

  int tiles() const override {
    return mode_ == TileMode::kRows ? outh_ * per_row_ : int((n_ + kGemmBlock - 1) / kGemmBlock);
  }
  int width(int tile) const override {
    if (mode_ == TileMode::kRows) return std::min(kGemmBlock, outw_ - tile % per_row_ * kGemmBlock);
    return int(std::min<size_t>(kGemmBlock, n_ - size_t(tile) * kGemmBlock));
  }

  // The taps [t0, t0 + nt) whose kernel rows meet the picture for some output row of the
  // tile; the others read only zero padding.
  void taps(int tile, int* t0, int* nt) const {
    *t0 = 0;
    *nt = taps_;
    if (!skip_) return;
    int ya, yb;
    outputRows(tile, &ya, &yb);
    const int sy = p_.stride_h, dy = p_.dilation_h, kh = p_.kernel_h;
    // Kernel rows inside the picture for output row y: [lo(y), hi(y)], both falling with y.
    ya += y0_, yb += y0_;
    auto lo = [&](int y) { return y * sy >= pt_ ? 0 : (pt_ - y * sy + dy - 1) / dy; };
    auto hi = [&](int y) {
      const int room = h_ - 1 + pt_ - y * sy;
      return room < 0 ? -1 : std::min(kh - 1, room / dy);
    };
    const int a = std::min(kh, lo(yb)), b = hi(ya);
    *t0 = a * p_.kernel_w;
    *nt = std::max(0, b - a + 1) * p_.kernel_w;
  }

  BView rows(int tile, int g0, int g1, float* buf) const override {
    int t0, nt;
    taps(tile, &t0, &nt);
    const size_t j0 = start(tile);
    const int w = width(tile);
    BView v;
    v.t0 = t0;
    v.nt = nt;
    if (mode_ != TileMode::kPacked) {
      // The last channel must not be read past what it holds.
      if (j0 + kGemmBlock + size_t(f_.maxoff) <= f_.readable) {
        v.base = data_ + f_.cs * g0 + j0;
        v.cs = f_.cs;
        if (taps_ == 1)
          v.base += f_.off[0];
        else
          v.off = f_.off.data() + t0;
        return v;
      }
      float* d = buf;
      for (int c = g0; c < g1; c++)
        for (int t = t0; t < t0 + nt; t++, d += kGemmBlock) {
          const size_t at = size_t(f_.off[t]) + j0;
          const size_t room = at >= f_.readable ? 0 : std::min<size_t>(w, f_.readable - at);
          const float* s = data_ + f_.cs * c + at;
          std::copy(s, s + room, d);
          std::fill(d + room, d + kGemmBlock, 0.f);
        }
    } else {
      float* d = buf;
      for (int c = g0; c < g1; c++)
        for (int t = t0; t < t0 + nt; t++, d += kGemmBlock) {
          const float* s = data_ + f_.cs * c + f_.off[t];
          for (int j = 0; j < w;) {
            const size_t o = j0 + j;
            const int y = int(o / outw_), x = int(o % outw_);
            const int len = std::min(w - j, outw_ - x);
            const float* r = s + size_t(y) * f_.width + x;
            std::copy(r, r + len, d + j);
            j += len;
          }
          std::fill(d + w, d + kGemmBlock, 0.f);
        }
    }
    v.base = buf;
    v.cs = size_t(nt) * kGemmBlock;
    if (taps_ != 1) v.off = dense_off_.data();
    return v;
  }

  float* direct(int tile, size_t* ld) const override {
    const int w = width(tile);
    if (w % 8 != 0 || (mode_ == TileMode::kFlat && f_.width != outw_)) return nullptr;
    *ld = ocs_;
    return out_ + outputIndex(tile);
  }

  void store(int tile, int r0, int r1, const float* acc) const override {
    const int w = width(tile);
    if (mode_ != TileMode::kFlat || f_.width == outw_) {
      float* o = out_ + outputIndex(tile);
      for (int r = r0; r < r1; r++) {
        const float* a = acc + size_t(r - r0) * kGemmBlock;
        std::copy(a, a + w, o + ocs_ * r);
      }
      return;
    }
    const size_t j0 = start(tile);
    const int fw = f_.width;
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
  // Where the tile starts: its flat index (flat and row tiles) or output pixel (packed).
  size_t start(int tile) const {
    if (mode_ == TileMode::kRows)
      return size_t(tile / per_row_) * f_.width + size_t(tile % per_row_) * kGemmBlock;
    return size_t(tile) * kGemmBlock;
  }
  // The output pixel of the tile's first column (flat tiles only where grid and output agree).
  size_t outputIndex(int tile) const {
    if (mode_ == TileMode::kRows)
      return size_t(tile / per_row_) * outw_ + size_t(tile % per_row_) * kGemmBlock;
    return size_t(tile) * kGemmBlock;
  }
  void outputRows(int tile, int* ya, int* yb) const {
    const int w = width(tile);
    if (mode_ == TileMode::kRows) {
      *ya = *yb = tile / per_row_;
      return;
    }
    const size_t j0 = size_t(tile) * kGemmBlock;
    const int rw = mode_ == TileMode::kFlat ? f_.width : outw_;
    *ya = int(j0 / rw);
    *yb = std::min(outh_ - 1, int((j0 + w - 1) / rw));
  }

  const FlatInput& f_;
  const ConvParams& p_;
  const float* data_;
  int h_, pt_, taps_;
  TileMode mode_;
  bool skip_;
  float* out_;
  size_t ocs_;
  int outw_, outh_, y0_, per_row_;
  size_t n_;
  std::vector<int> dense_off_;
};

// Columns the kernels compute (in units of 8, weighted by the taps they use) for each way of
// tiling, plus the copying the packed way costs: the cheapest one is taken.
TileMode chooseMode(const FlatInput& f, const ConvParams& p, const ConvGeometry& g, int rows,
                    int blocks, bool skip) {
  const int taps = p.kernel_w * p.kernel_h;
  if (taps == 1 && f.width == g.outw) return TileMode::kFlat;
  double best = -1;
  TileMode pick = TileMode::kFlat;
  for (TileMode mode : {TileMode::kFlat, TileMode::kRows, TileMode::kPacked}) {
    const ConvSource src(f, 0, p, g, mode, skip, nullptr, 0, 0, rows);
    double cost = 0;
    for (int t = 0, n = src.tiles(); t < n; t++) {
      int t0, nt;
      src.taps(t, &t0, &nt);
      const int nv = (src.width(t) + 7) / 8;
      // One vector of columns per weight broadcast runs at about half speed.
      cost += nv * (nv == 1 ? 2.0 : 1.0) * nt;
    }
    // Copying a tile's rows costs about what two row blocks of products over them do.
    if (mode == TileMode::kPacked) cost *= 1.0 + 2.0 / blocks;
    if (best < 0 || cost < best) best = cost, pick = mode;
  }
  return pick;
}

}  // namespace

bool all_finite(const Mat& m) {
  const float* p = m;
  for (size_t i = 0, n = m.total(); i < n; i++)
    if (!std::isfinite(p[i])) return false;
  return true;
}

void conv_groups_gemm(const ConvGeometry& g, const ConvParams& p,
                      const std::vector<PackedA>& packed, const Mat& bias, Mat& top,
                      const Option& opt, bool weights_finite) {
  const int icg = g.in.c / p.group, ocg = p.num_output / p.group;
  const int taps = p.kernel_w * p.kernel_h;
  const float* b = bias.empty() ? nullptr : static_cast<const float*>(bias);
  const FlatPlan plan(g, p);
  const int rows = plan.band_rows();
  FlatInput f;
  if (!plan.plan(rows, &f, opt)) throw std::bad_alloc();
  // Products with zero padding add nothing (given finite weights), so they are skipped.
  const bool skip = weights_finite && p.pad_value == 0.f && taps > 1;
  const TileMode mode = chooseMode(f, p, g, rows, (ocg + kGemmRows - 1) / kGemmRows, skip);
  // Rows read in place are spread over more cache lines than copied ones.
  const int slice_rows = mode != TileMode::kPacked && taps == 1 ? 128 : 256;
  for (int y0 = 0; y0 < g.outh; y0 += rows) {
    const int n = std::min(rows, g.outh - y0);
    plan.fill(y0, &f);
    for (int gi = 0; gi < p.group; gi++) {
      float* out =
          static_cast<float*>(top.data) + top.cstep * (size_t(gi) * ocg) + size_t(y0) * g.outw;
      const ConvSource src(f, gi * icg, p, g, mode, skip, out, top.cstep, y0, n);
      gemm_tiles(packed[gi], icg, taps, src, b ? b + gi * ocg : nullptr, p.activation, opt,
                 slice_rows);
    }
  }
}

}  // namespace ncnn
