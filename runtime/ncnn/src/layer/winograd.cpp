#include "winograd.h"

#include <algorithm>
#include <cstring>

namespace ncnn {

namespace {

const int kTile = 6;         // input tile side
const int kOut = 4;          // output tile side
const int kPos = 36;         // transformed positions per tile
const int kChunkTiles = 96;  // tiles per pass: the transformed chunk stays in the L2 cache

// d[j][x] = sum_l BT[j][l] * s[l][x]: the input transform along one axis, over n lanes.
#define PELMAR_WINO_BT(S, D, N)                                                       \
  for (int x = 0; x < (N); x++) {                                                     \
    const float s0 = S[0][x], s1 = S[1][x], s2 = S[2][x], s3 = S[3][x], s4 = S[4][x], \
                s5 = S[5][x];                                                         \
    D[0][x] = 4.f * s0 - 5.f * s2 + s4;                                               \
    D[1][x] = -4.f * (s1 + s2) + s3 + s4;                                             \
    D[2][x] = 4.f * (s1 - s2) - s3 + s4;                                              \
    D[3][x] = 2.f * (s3 - s1) - s2 + s4;                                              \
    D[4][x] = 2.f * (s1 - s3) - s2 + s4;                                              \
    D[5][x] = 4.f * s1 - 5.f * s3 + s5;                                               \
  }

// d[c][x] = sum_j AT[c][j] * s[j][x] (+ bias): the output transform along one axis.
#define PELMAR_WINO_AT(S, D, N, B)                                                    \
  for (int x = 0; x < (N); x++) {                                                     \
    const float s0 = S[0][x], s1 = S[1][x], s2 = S[2][x], s3 = S[3][x], s4 = S[4][x], \
                s5 = S[5][x];                                                         \
    const float e0 = s1 + s2, e1 = s1 - s2, e2 = s3 + s4, e3 = s3 - s4;               \
    D[0][x] = s0 + e0 + e2 + (B);                                                     \
    D[1][x] = e1 + 2.f * e3 + (B);                                                    \
    D[2][x] = e0 + 4.f * e2 + (B);                                                    \
    D[3][x] = e1 + 8.f * e3 + s5 + (B);                                               \
  }

struct InputJob {
  const Mat* in;
  int pl, pt, tw, ty0, ty1;
  float pad_value;
  float* v;  // [36][inch][tpad]
  int tpad;
};

// One input channel of a chunk of tile rows into v.
__attribute__((always_inline)) inline void inputChannelBody(const InputJob& j, int ic,
                                                            float* scratch) {
  const Mat& in = *j.in;
  const int w = in.w, h = in.h, tw = j.tw;
  const int rw = kOut * tw + 2;
  float* row = scratch;          // one padded input row, rw floats
  float* cols = row + rw;        // [6][tw]: the row's tap l of each tile
  float* t = cols + kTile * tw;  // [6 rows][6 positions][tw]
  const float* src = static_cast<const float*>(in.data) + in.cstep * ic;
  const size_t plane = size_t(in.c) * j.tpad;  // one position's matrix
  for (int ty = j.ty0; ty < j.ty1; ty++) {
    for (int k = 0; k < kTile; k++) {
      const int iy = ty * kOut + k - j.pt;
      if (iy < 0 || iy >= h) {
        for (int x = 0; x < rw; x++) row[x] = j.pad_value;
      } else {
        const float* s = src + size_t(w) * iy - j.pl;
        const int x0 = std::min(j.pl, rw), x1 = std::max(x0, std::min(rw, w + j.pl));
        for (int x = 0; x < x0; x++) row[x] = j.pad_value;
        for (int x = x0; x < x1; x++) row[x] = s[x];
        for (int x = x1; x < rw; x++) row[x] = j.pad_value;
      }
      for (int l = 0; l < kTile; l++)
        for (int x = 0; x < tw; x++) cols[l * tw + x] = row[kOut * x + l];
      const float* S[6] = {cols,          cols + tw,     cols + 2 * tw,
                           cols + 3 * tw, cols + 4 * tw, cols + 5 * tw};
      float* tk = t + size_t(k) * kTile * tw;
      float* D[6] = {tk, tk + tw, tk + 2 * tw, tk + 3 * tw, tk + 4 * tw, tk + 5 * tw};
      PELMAR_WINO_BT(S, D, tw)
    }
    const size_t at = size_t(ty - j.ty0) * tw;
    for (int c = 0; c < kTile; c++) {  // the transform down the tile's column positions
      const float* S[6];
      float* D[6];
      for (int k = 0; k < kTile; k++) S[k] = t + (size_t(k) * kTile + c) * tw;
      for (int r = 0; r < kTile; r++)
        D[r] = j.v + plane * (r * kTile + c) + size_t(ic) * j.tpad + at;
      PELMAR_WINO_BT(S, D, tw)
    }
  }
}

struct OutputJob {
  const float* m;  // [36][outch][tpad]
  int outch, tpad, tw, ty0, ty1;
  const float* bias;
  Mat* out;
  const Activation* act;
};

__attribute__((always_inline)) inline void outputChannelBody(const OutputJob& j, int oc,
                                                             float* scratch) {
  const int tw = j.tw;
  float* s = scratch;                        // [6 rows][4 columns][tw]
  float* y = s + size_t(kTile) * kOut * tw;  // [4 rows][4 columns][tw]
  const size_t plane = size_t(j.outch) * j.tpad;
  const float bias = j.bias ? j.bias[oc] : 0.f;
  Mat& out = *j.out;
  float* dst = static_cast<float*>(out.data) + out.cstep * oc;
  for (int ty = j.ty0; ty < j.ty1; ty++) {
    const size_t at = size_t(ty - j.ty0) * tw + size_t(oc) * j.tpad;
    for (int r = 0; r < kTile; r++) {
      const float* S[6];
      float* D[4];
      for (int c = 0; c < kTile; c++) S[c] = j.m + plane * (r * kTile + c) + at;
      for (int c = 0; c < kOut; c++) D[c] = s + (size_t(r) * kOut + c) * tw;
      PELMAR_WINO_AT(S, D, tw, 0.f)
    }
    for (int c = 0; c < kOut; c++) {
      const float* S[6];
      float* D[4];
      for (int r = 0; r < kTile; r++) S[r] = s + (size_t(r) * kOut + c) * tw;
      for (int r = 0; r < kOut; r++) D[r] = y + (size_t(r) * kOut + c) * tw;
      PELMAR_WINO_AT(S, D, tw, bias)
    }
    for (int r = 0; r < kOut; r++) {
      const int oy = ty * kOut + r;
      if (oy >= out.h) break;
      float* o = dst + size_t(out.w) * oy;
      const float* yr = y + size_t(r) * kOut * tw;
      const int full = out.w / kOut;
      for (int x = 0; x < full; x++)
        for (int c = 0; c < kOut; c++) o[kOut * x + c] = yr[c * tw + x];
      for (int ox = full * kOut; ox < out.w; ox++) o[ox] = yr[(ox % kOut) * tw + ox / kOut];
      if (j.act->type != 0) j.act->apply(o, size_t(out.w));
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) void inputChannelAvx2(const InputJob& j, int ic, float* s) {
  inputChannelBody(j, ic, s);
}
__attribute__((target("avx2,fma"))) void outputChannelAvx2(const OutputJob& j, int oc, float* s) {
  outputChannelBody(j, oc, s);
}
#endif
void inputChannelPortable(const InputJob& j, int ic, float* s) { inputChannelBody(j, ic, s); }
void outputChannelPortable(const OutputJob& j, int oc, float* s) { outputChannelBody(j, oc, s); }

void inputChannel(const InputJob& j, int ic, float* s) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return inputChannelAvx2(j, ic, s);
#endif
  inputChannelPortable(j, ic, s);
}
void outputChannel(const OutputJob& j, int oc, float* s) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd_enabled()) return outputChannelAvx2(j, oc, s);
#endif
  outputChannelPortable(j, oc, s);
}

}  // namespace

void winograd_pack(const float* weight, int outch, int inch, WinogradWeights* out) {
  static const double G[6][3] = {{1.0 / 4, 0, 0},
                                 {-1.0 / 6, -1.0 / 6, -1.0 / 6},
                                 {-1.0 / 6, 1.0 / 6, -1.0 / 6},
                                 {1.0 / 24, 1.0 / 12, 1.0 / 6},
                                 {1.0 / 24, -1.0 / 12, 1.0 / 6},
                                 {0, 0, 1}};
  out->inch = inch;
  out->outch = outch;
  std::vector<float> u(size_t(kPos) * outch * inch);
  for (int oc = 0; oc < outch; oc++)
    for (int ic = 0; ic < inch; ic++) {
      const float* g = weight + (size_t(oc) * inch + ic) * 9;
      double tmp[6][3];  // G * g
      for (int i = 0; i < 6; i++)
        for (int c = 0; c < 3; c++)
          tmp[i][c] = G[i][0] * g[c] + G[i][1] * g[3 + c] + G[i][2] * g[6 + c];
      for (int i = 0; i < 6; i++)
        for (int jj = 0; jj < 6; jj++) {
          const double v = tmp[i][0] * G[jj][0] + tmp[i][1] * G[jj][1] + tmp[i][2] * G[jj][2];
          u[(size_t(i * 6 + jj) * outch + oc) * inch + ic] = float(v);
        }
    }
  out->u.resize(kPos);
  for (int q = 0; q < kPos; q++)
    pack_a(u.data() + size_t(q) * outch * inch, outch, inch, &out->u[q]);
}

bool winograd_pays(const ConvParams& p, int inch, int outch, int outw, int outh) {
  if (p.kernel_w != 3 || p.kernel_h != 3 || p.stride_w != 1 || p.stride_h != 1 ||
      p.dilation_w != 1 || p.dilation_h != 1 || p.group != 1)
    return false;
  // Measured on the fixture networks: with few channels the transforms cost more than the
  // products save, and on small pictures the tiles past the edge are wasted work.
  if (inch < 32 || outch < 32 || outw < 16 || outh < 16) return false;
  return inch * outch >= 2048 || outw * outh >= 1024;
}

void winograd_conv3x3(const Mat& in, const WinogradWeights& w, const float* bias, Mat& out,
                      const ConvParams& p, int pl, int pt, const Option& opt) {
  const int tw = (out.w + kOut - 1) / kOut, th = (out.h + kOut - 1) / kOut;
  const int rows_per_chunk = std::max(1, std::min(th, kChunkTiles / tw));
  const int max_tiles = rows_per_chunk * tw;
  const int tpad = (max_tiles + kGemmBlock - 1) / kGemmBlock * kGemmBlock;
  std::vector<float> v(size_t(kPos) * w.inch * tpad, 0.f);
  std::vector<float> m(size_t(kPos) * w.outch * tpad);
  const int threads = std::max(1, opt.num_threads);
  const size_t scratch_in = size_t(kOut * tw + 2) + size_t(kTile) * tw + size_t(kTile) * kTile * tw;
  const size_t scratch_out = size_t(kTile) * kOut * tw + size_t(kOut) * kOut * tw;
  std::vector<float> scratch(size_t(threads) * std::max(scratch_in, scratch_out));
  const size_t scratch_per = std::max(scratch_in, scratch_out);
  for (int ty0 = 0; ty0 < th; ty0 += rows_per_chunk) {
    const int ty1 = std::min(th, ty0 + rows_per_chunk);
    const int tiles = (ty1 - ty0) * tw;
    const InputJob ij = {&in, pl, pt, tw, ty0, ty1, p.pad_value, v.data(), tpad};
    const int tin = std::min(threads, w.inch);
    parallel_for(tin, opt, [&](int t) {
      for (int ic = t; ic < w.inch; ic += tin) inputChannel(ij, ic, &scratch[scratch_per * t]);
    });
    for (int q = 0; q < kPos; q++) {
      gemm_dense(w.u[q], tiles, v.data() + size_t(q) * w.inch * tpad, size_t(tpad),
                 m.data() + size_t(q) * w.outch * tpad, size_t(tpad), opt);
    }
    const OutputJob oj = {m.data(), w.outch, tpad, tw, ty0, ty1, bias, &out, &p.activation};
    const int tout = std::min(threads, w.outch);
    parallel_for(tout, opt, [&](int t) {
      for (int oc = t; oc < w.outch; oc += tout) outputChannel(oj, oc, &scratch[scratch_per * t]);
    });
  }
}

}  // namespace ncnn
