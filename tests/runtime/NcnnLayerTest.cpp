// Layers run one at a time from hand-written .param/.bin files, against values worked out by
// hand (a table of cases), and the convolution fast paths against a plain reference loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

#include <ncnn/allocator.h>
#include <ncnn/net.h>

#include "NcnnTestNet.h"
#include "layer/common.h"
#include "layer/conv1x1.h"
#include "layer/conv1x1_padded.h"
#include "layer/conv3x3s2.h"
#include "layer/conv_narrow.h"
#include "layer/depthwise3x3.h"
#include "layer/gemm.h"
#include "layer/winograd.h"

namespace pelmar::test {
namespace {

struct Tensor {
  std::vector<int> shape;
  std::vector<float> values;
};

struct LayerCase {
  const char* name;
  std::vector<std::string> layers;  // after the Input lines: inputs are blobs in0, in1, ...
  std::vector<Tensor> inputs;
  Tensor expected;  // of blob "out"
  Weights weights;
  float tol = 1e-5f;
  int threads = 1;  // more: run on one thread and then on these
};

std::vector<std::string> withInputs(const LayerCase& c) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < c.inputs.size(); i++)
    lines.push_back("Input input" + std::to_string(i) + " 0 1 in" + std::to_string(i));
  lines.insert(lines.end(), c.layers.begin(), c.layers.end());
  return lines;
}

void runCase(const LayerCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  const std::string param = dir.write("net.param", paramText(withInputs(c)));
  const std::string bin = dir.write("net.bin", c.weights.bytes);
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
  for (int run = 0; run <= std::max(1, ncnn::simd_max_level()) + (c.threads > 1); run++) {
    // Portable kernels, then the AVX2/FMA ones and those using AVX-512's registers where the
    // CPU has them; then the fastest on several threads.
    const int level = std::min(run, std::max(1, ncnn::simd_max_level()));
    const int threads = run > level ? c.threads : 1;
    ncnn::set_simd_level(level);
    static const char* const kLevels[] = {"portable kernels", "AVX2/FMA kernels where available",
                                          "AVX-512 register kernels"};
    SCOPED_TRACE(std::string(kLevels[level]) + " on " + std::to_string(threads) + " threads");
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(threads);
    for (size_t i = 0; i < c.inputs.size(); i++)
      ASSERT_EQ(ex.input(("in" + std::to_string(i)).c_str(),
                         makeMat(c.inputs[i].shape, c.inputs[i].values)),
                0);
    ncnn::Mat out;
    ASSERT_EQ(ex.extract("out", out), 0);
    EXPECT_EQ(shapeOf(out), c.expected.shape);
    const std::vector<float> got = valuesOf(out);
    ASSERT_EQ(got.size(), c.expected.values.size());
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_NEAR(got[i], c.expected.values[i], c.tol) << "element " << i;
  }
  ncnn::set_simd_enabled(true);
}

// The output of a case's network at one SIMD level, on one thread or more.
std::vector<float> outputAtLevel(const LayerCase& c, int level, int threads = 1) {
  TempDir dir;
  const std::string param = dir.write("net.param", paramText(withInputs(c)));
  const std::string bin = dir.write("net.bin", c.weights.bytes);
  ncnn::Net net;
  if (net.load_param(param.c_str()) != 0 || net.load_model(bin.c_str()) != 0) return {};
  ncnn::set_simd_level(level);
  ncnn::Extractor ex = net.create_extractor();
  ex.set_num_threads(threads);
  for (size_t i = 0; i < c.inputs.size(); i++)
    ex.input(("in" + std::to_string(i)).c_str(), makeMat(c.inputs[i].shape, c.inputs[i].values));
  ncnn::Mat out;
  const int r = ex.extract("out", out);
  ncnn::set_simd_enabled(true);
  return r == 0 ? valuesOf(out) : std::vector<float>();
}

// Where the CPU has AVX-512, the case's output with its kernels is the same bits as with the
// AVX2/FMA ones.
void expectSameBitsAtTopLevels(const LayerCase& c) {
  if (ncnn::simd_max_level() < 2) return;
  const std::vector<float> a = outputAtLevel(c, 1), b = outputAtLevel(c, 2);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++)
    ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0)
        << "element " << i << ": " << a[i] << " against " << b[i];
}

float sigm(float x) { return 1.f / (1.f + std::exp(-x)); }

std::vector<LayerCase> binaryOpCases() {
  return {
      {"scalar add",
       {"BinaryOp b 1 1 in0 out 0=0 1=1 2=2.5"},
       {{{3}, {1, 2, 3}}},
       {{3}, {3.5f, 4.5f, 5.5f}}},
      {"scalar reverse divide",
       {"BinaryOp b 1 1 in0 out 0=8 1=1 2=6.0"},
       {{{3}, {1, 2, 3}}},
       {{3}, {6, 3, 2}}},
      {"same shape subtract",
       {"BinaryOp b 2 1 in0 in1 out 0=1"},
       {{{2, 1, 2}, {5, 6, 7, 8}}, {{2, 1, 2}, {1, 2, 3, 4}}},
       {{2, 1, 2}, {4, 4, 4, 4}}},
      {"1-D per channel times 3-D",
       {"BinaryOp b 2 1 in0 in1 out 0=2"},
       {{{2, 1, 2}, {1, 2, 3, 4}}, {{2}, {10, 100}}},
       {{2, 1, 2}, {10, 20, 300, 400}}},
      {"1-D row vector plus 2-D",
       {"BinaryOp b 2 1 in0 in1 out 0=0"},
       {{{3, 2}, {1, 2, 3, 4, 5, 6}}, {{3}, {10, 20, 30}}},
       {{3, 2}, {11, 22, 33, 14, 25, 36}}},
      {"1-D per row plus 2-D",
       {"BinaryOp b 2 1 in0 in1 out 0=0"},
       {{{3, 2}, {1, 2, 3, 4, 5, 6}}, {{2}, {10, 20}}},
       {{3, 2}, {11, 12, 13, 24, 25, 26}}},
      {"1-D first operand, reverse subtract",
       {"BinaryOp b 2 1 in1 in0 out 0=7"},
       {{{3, 2}, {1, 2, 3, 4, 5, 6}}, {{3}, {10, 20, 30}}},
       {{3, 2}, {-9, -18, -27, -6, -15, -24}}},
      {"per-channel scalars (c x 1 x 1)",
       {"BinaryOp b 2 1 in0 in1 out 0=4"},
       {{{2, 2, 2}, {1, 5, 3, 7, 9, 2, 8, 4}}, {{1, 1, 2}, {4, 5}}},
       {{2, 2, 2}, {4, 5, 4, 7, 9, 5, 8, 5}}},
      {"one plane over all channels",
       {"BinaryOp b 2 1 in0 in1 out 0=2"},
       {{{2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}}, {{2, 2, 1}, {1, 0, -1, 2}}},
       {{2, 2, 2}, {1, 0, -3, 8, 5, 0, -7, 16}}},
      {"2-D against 3-D: rows run with channels",
       {"BinaryOp b 2 1 in0 in1 out 0=0"},
       {{{1, 2, 2}, {1, 2, 3, 4}}, {{2, 2}, {10, 20, 30, 40}}},
       {{1, 2, 2}, {11, 22, 33, 44}}},
      {"max, min, pow",
       {"Split s 1 3 in0 a b c", "BinaryOp m 2 1 a in1 mx 0=4", "BinaryOp n 2 1 b mx mn 0=5",
        "BinaryOp p 2 1 mn c out 0=6"},
       {{{3}, {1, 2, 3}}, {{3}, {2, 2, 2}}},
       {{3}, {1, 4, 27}}},
  };
}

std::vector<LayerCase> reductionCases() {
  const Tensor x = {{2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}};
  return {
      {"sum of all", {"Reduction r 1 1 in0 out 0=0 1=1"}, {x}, {{1}, {36}}},
      {"mean over channels, kept",
       {"Reduction r 1 1 in0 out 0=3 1=0 -23303=1,0 4=1 5=1"},
       {x},
       {{2, 2, 1}, {3, 4, 5, 6}}},
      {"max over h and w, dropped",
       {"Reduction r 1 1 in0 out 0=4 1=0 -23303=2,1,2 4=0 5=1"},
       {x},
       {{2}, {4, 8}}},
      {"mean over h and w, kept",
       {"Reduction r 1 1 in0 out 0=3 1=0 -23303=2,1,2 4=1 5=1"},
       {x},
       {{1, 1, 2}, {2.5f, 6.5f}}},
      {"sum over the last axis (negative)",
       {"Reduction r 1 1 in0 out 0=0 1=0 -23303=1,-1 4=1 5=1"},
       {x},
       {{1, 2, 2}, {3, 7, 11, 15}}},
      {"min over h, dropped",
       {"Reduction r 1 1 in0 out 0=5 1=0 -23303=1,1 4=0 5=1"},
       {x},
       {{2, 2}, {1, 2, 5, 6}}},
      {"sum of squares of a row, coefficient",
       {"Reduction r 1 1 in0 out 0=2 1=0 -23303=1,1 2=0.5 4=0 5=1"},
       {{{2, 2}, {1, 2, 3, 4}}},
       {{2}, {2.5f, 12.5f}}},
      {"L2 and log-sum-exp",
       {"Split s 1 2 in0 a b", "Reduction r 1 1 a l2 0=8 1=1", "Reduction t 1 1 b lse 0=10 1=1",
        "Concat c 2 1 l2 lse out 0=0"},
       {{{2}, {3, 4}}},
       {{2}, {5, std::log(std::exp(3.f) + std::exp(4.f))}}},
  };
}

std::vector<LayerCase> interpCases() {
  return {
      {"nearest x2",
       {"Interp i 1 1 in0 out 0=1 1=2.0 2=2.0"},
       {{{2, 2, 1}, {1, 2, 3, 4}}},
       {{4, 4, 1}, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}}},
      {"nearest, width x3 and height x2: gathered columns, repeated rows copied",
       {"Interp i 1 1 in0 out 0=1 1=2.0 2=3.0"},
       {{{2, 2, 1}, {1, 2, 3, 4}}},
       {{6, 4, 1}, {1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 3, 3, 3, 4, 4, 4}}},
      {"bilinear x2, half-pixel centres",
       {"Interp i 1 1 in0 out 0=2 1=1.0 2=2.0"},
       {{{2, 1, 1}, {0, 1}}},
       {{4, 1, 1}, {0, 0.25f, 0.75f, 1}}},
      {"bilinear to a size, corners aligned",
       {"Interp i 1 1 in0 out 0=2 3=3 4=3 6=1"},
       {{{2, 2, 1}, {0, 2, 4, 6}}},
       {{3, 3, 1}, {0, 1, 2, 2, 3, 4, 4, 5, 6}}},
      // Inside, a ramp stays a ramp; next to the edges the clamped taps bend it
      // (weights -0.09375, 0.59375, 0.59375, -0.09375 at half steps).
      {"bicubic, corners aligned",
       {"Interp i 1 1 in0 out 0=3 3=1 4=15 6=1"},
       {{{8, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7}}},
       {{15, 1, 1}, {0, 0.40625f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.59375f, 7}},
       {},
       1e-5f},
  };
}

std::vector<LayerCase> poolingCases() {
  const Tensor x = {{3, 3, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  return {
      {"max 3x3, padded",
       {"Pooling p 1 1 in0 out 0=0 1=3 2=1 3=1 5=1"},
       {x},
       {{3, 3, 1}, {5, 6, 6, 8, 9, 9, 8, 9, 9}}},
      {"average 3x3 padded, padding not counted",
       {"Pooling p 1 1 in0 out 0=1 1=3 2=1 3=1 5=1 6=0"},
       {x},
       {{3, 3, 1}, {3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7}}},
      {"average 3x3 padded, padding counted",
       {"Pooling p 1 1 in0 out 0=1 1=3 2=1 3=1 5=1 6=1"},
       {x},
       {{3, 3, 1},
        {12.f / 9, 21.f / 9, 16.f / 9, 27.f / 9, 5, 33.f / 9, 24.f / 9, 39.f / 9, 28.f / 9}}},
      {"average 2x2 stride 2, full padding tail",
       {"Pooling p 1 1 in0 out 0=1 1=2 2=2 5=0"},
       {x},
       {{2, 2, 1}, {3, 4.5f, 7.5f, 9}}},
      {"average 2x2 stride 2, windows inside",
       {"Pooling p 1 1 in0 out 0=1 1=2 2=2 5=1"},
       {{{4, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}}},
       {{2, 1, 1}, {3.5f, 5.5f}}},
      {"max 2x2 stride 1, windows inside",
       {"Pooling p 1 1 in0 out 0=0 1=2 2=1 5=1"},
       {x},
       {{2, 2, 1}, {5, 6, 8, 9}}},
      {"global average",
       {"Pooling p 1 1 in0 out 0=1 4=1"},
       {{{2, 1, 2}, {1, 3, 5, 9}}},
       {{2}, {2, 7}}},
      // 20 cells a channel: 16 in the vector lanes, 4 after them; the maximum in each part.
      {"global max and average, vector lanes and tail",
       {"Split s 1 2 in0 a b", "Pooling m 1 1 a mx 0=0 4=1", "Pooling v 1 1 b av 0=1 4=1",
        "Concat c 2 1 mx av out 0=0"},
       {{{5, 4, 2},
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
          -1, -1, -1, 50, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}}},
       {{4}, {19, 50, 9.5f, 31.f / 20}}},
      {"adaptive max to 2x2",
       {"Pooling p 1 1 in0 out 0=0 7=1 8=2 18=2"},
       {x},
       {{2, 2, 1}, {5, 6, 8, 9}}},
  };
}

// One 1x1 convolution of 2 inputs to 2 outputs: out = W x + b, then the fused activation.
LayerCase conv1x1(const char* name, const std::string& act, std::vector<float> (*f)(float, float)) {
  const std::vector<float> x = {1, -2};  // channel 0, channel 1 (1x1 pixels)
  const std::vector<float> w = {1.5f, 0.5f, -1, 2};
  const std::vector<float> b = {0.25f, -0.5f};
  const float y0 = 1.5f * 1 + 0.5f * -2 + 0.25f, y1 = -1 * 1 + 2 * -2 - 0.5f;
  LayerCase c{name,
              {"Convolution c 1 1 in0 out 0=2 1=1 5=1 6=4 " + act},
              {{{1, 1, 2}, x}},
              {{1, 1, 2}, f(y0, y1)}};
  c.weights.f32(w).raw(b);
  return c;
}

std::vector<LayerCase> activationCases() {
  std::vector<LayerCase> v;
  v.push_back(conv1x1("conv + ReLU", "9=1", [](float a, float b) {
    return std::vector<float>{std::max(a, 0.f), std::max(b, 0.f)};
  }));
  v.push_back(conv1x1("conv + leaky ReLU", "9=2 -23310=1,0.1", [](float a, float b) {
    return std::vector<float>{a < 0 ? a * 0.1f : a, b < 0 ? b * 0.1f : b};
  }));
  v.push_back(conv1x1("conv + clip", "9=3 -23310=2,-1.0,0.5", [](float a, float b) {
    return std::vector<float>{std::min(std::max(a, -1.f), 0.5f), std::min(std::max(b, -1.f), 0.5f)};
  }));
  v.push_back(conv1x1("conv + sigmoid", "9=4", [](float a, float b) {
    return std::vector<float>{sigm(a), sigm(b)};
  }));
  v.push_back(conv1x1("conv + hard swish", "9=6 -23310=2,0.2,0.5", [](float a, float b) {
    auto hs = [](float x) { return x * std::min(std::max(x * 0.2f + 0.5f, 0.f), 1.f); };
    return std::vector<float>{hs(a), hs(b)};
  }));
  {
    LayerCase c{"inner product rows + ReLU",
                {"InnerProduct ip 1 1 in0 out 0=2 1=1 2=6 9=1"},
                {{{3, 2}, {1, 2, 3, -1, -2, -3}}},
                {{2, 2}, {1 + 4 + 9 + 1.f, 0, 0, 6 - 1.f}}};
    c.weights.f32({1, 2, 3, -1, -1, -1}).raw({1, -1});
    // Row 2: 1*-1 + 2*-2 + 3*-3 + 1 = -13 -> 0; and -1*-1 -1*-2 -1*-3 - 1 = 5.
    c.expected.values = {15, 0, 0, 5};
    v.push_back(c);
  }
  {
    LayerCase c{"inner product of a flattened blob",
                {"InnerProduct ip 1 1 in0 out 0=1 1=0 2=4"},
                {{{2, 1, 2}, {1, 2, 3, 4}}},
                {{1}, {10}}};
    c.weights.f32({1, 1, 1, 1});
    v.push_back(c);
  }
  return v;
}

std::vector<LayerCase> weightFormCases() {
  std::vector<LayerCase> v;
  const std::vector<float> w = {0.5f, -1.25f, 2, 0.75f};
  const Tensor x = {{1, 1, 2}, {2, 4}};
  const Tensor y = {{1, 1, 2}, {0.5f * 2 - 1.25f * 4 + 1, 2 * 2 + 0.75f * 4 - 1}};
  {
    LayerCase c{"float16 weights", {"Convolution c 1 1 in0 out 0=2 1=1 5=1 6=4"}, {x}, y};
    c.weights.f16(w).raw({1, -1});
    v.push_back(c);
  }
  {
    LayerCase c{"quantized table weights", {"Convolution c 1 1 in0 out 0=2 1=1 5=1 6=4"}, {x}, y};
    c.weights.table(w, {0, 1, 2, 3}).raw({1, -1});
    v.push_back(c);
  }
  {
    LayerCase c{"float16 inner product",
                {"InnerProduct ip 1 1 in0 out 0=1 2=3"},
                {{{3}, {1, 2, 3}}},
                {{1}, {0.5f - 2.5f + 6}}};
    c.weights.f16({0.5f, -1.25f, 2});  // odd count: padded to 4 bytes
    v.push_back(c);
  }
  {
    LayerCase c{"memory data",
                {"MemoryData m 0 1 k 0=3", "BinaryOp b 2 1 in0 k out 0=0"},
                {{{3}, {1, 2, 3}}},
                {{3}, {11, 22, 33}}};
    c.weights.raw({10, 20, 30});
    v.push_back(c);
  }
  return v;
}

std::vector<LayerCase> shapeCases() {
  const Tensor x = {{2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::vector<LayerCase> v = {
      {"concat channels",
       {"Concat c 2 1 in0 in1 out 0=0"},
       {x, {{2, 2, 1}, {9, 9, 9, 9}}},
       {{2, 2, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}}},
      {"concat width",
       {"Concat c 2 1 in0 in1 out 0=2"},
       {x, {{1, 2, 2}, {0, 0, 0, 0}}},
       {{3, 2, 2}, {1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8, 0}}},
      // The parts are views of one block: the first part's layer works on a copy while the
      // second still holds the block, the second's in place once it alone does (and frees the
      // block from a pointer into its middle); each leaves the other's channels and the input
      // as they were.
      {"slice channels, parts changed in place one after the other",
       {"Split p 1 2 in0 x keep", "Clip k 1 1 x y 0=-10 1=10",
        "Slice s 1 2 y a b -23300=2,1,-233 1=0", "ReLU q 1 1 a ra", "ReLU r 1 1 b rb",
        "Concat c 3 1 rb ra keep out 0=0"},
       {{{2, 1, 3}, {-1, 2, -3, 4, -5, 6}}},
       {{2, 1, 6}, {0, 4, 0, 6, 0, 2, -1, 2, -3, 4, -5, 6}}},
      {"slice channels and rest",
       {"Slice s 1 2 in0 out a -23300=2,1,-233 1=0", "Noop n 1 1 a b"},
       {{{1, 1, 3}, {1, 2, 3}}},
       {{1, 1, 1}, {1}}},
      {"slice width in halves",
       {"Slice s 1 2 in0 a out -23300=2,-233,-233 1=1"},
       {{{4, 2}, {1, 2, 3, 4, 5, 6, 7, 8}}},
       {{2, 2}, {3, 4, 7, 8}}},
      {"permute to c,w,h",
       {"Permute p 1 1 in0 out 0=3"},
       {{{3, 1, 2}, {1, 2, 3, 4, 5, 6}}},
       {{2, 3, 1}, {1, 4, 2, 5, 3, 6}}},
      {"permute h,w swap",
       {"Permute p 1 1 in0 out 0=1"},
       {{{3, 2, 1}, {1, 2, 3, 4, 5, 6}}},
       {{2, 3, 1}, {1, 4, 2, 5, 3, 6}}},
      {"reshape inferring",
       {"Reshape r 1 1 in0 out 0=4 1=-1"},
       {x},
       {{4, 2}, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"reshape keeping an axis",
       {"Reshape r 1 1 in0 out 0=0 1=4"},
       {x},
       {{2, 4}, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"flatten", {"Flatten f 1 1 in0 out"}, {x}, {{8}, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"crop offsets", {"Crop c 1 1 in0 out 0=1 1=1 2=1 3=1 4=1 5=1"}, {x}, {{1, 1, 1}, {8}}},
      {"crop starts and ends",
       {"Crop c 1 1 in0 out -23309=1,1 -23310=1,2 -23311=1,2"},
       {{{3, 1, 1}, {1, 2, 3}}},
       {{1, 1, 1}, {2}}},
      {"padding constant",
       {"Padding p 1 1 in0 out 0=1 1=0 2=0 3=1 4=0 5=9.0"},
       {{{2, 1, 1}, {1, 2}}},
       {{3, 2, 1}, {9, 9, 9, 1, 2, 9}}},
      {"padding replicate",
       {"Padding p 1 1 in0 out 0=0 1=0 2=2 3=1 4=1"},
       {{{2, 1, 1}, {1, 2}}},
       {{5, 1, 1}, {1, 1, 1, 2, 2}}},
      {"padding reflect",
       {"Padding p 1 1 in0 out 0=0 1=0 2=2 3=2 4=2"},
       {{{3, 1, 1}, {1, 2, 3}}},
       {{7, 1, 1}, {3, 2, 1, 2, 3, 2, 1}}},
      {"shuffle channels",
       {"ShuffleChannel s 1 1 in0 out 0=2"},
       {{{1, 1, 4}, {0, 1, 2, 3}}},
       {{1, 1, 4}, {0, 2, 1, 3}}},
      // A shuffle after a Concat reads the Concat's parts (here also slices of one blob);
      // after a join along the height it runs on the joined blob.
      {"concat then shuffle",
       {"Concat c 2 1 in0 in1 j 0=0", "ShuffleChannel s 1 1 j out 0=2"},
       {{{1, 1, 2}, {0, 1}}, {{1, 1, 4}, {2, 3, 4, 5}}},
       {{1, 1, 6}, {0, 3, 1, 4, 2, 5}}},
      {"concat then shuffle undone",
       {"Concat c 2 1 in0 in1 j 0=0", "ShuffleChannel s 1 1 j out 0=2 1=1"},
       {{{1, 1, 2}, {0, 1}}, {{1, 1, 4}, {2, 3, 4, 5}}},
       {{1, 1, 6}, {0, 2, 4, 1, 3, 5}}},
      {"slices joined the other way round, then shuffled",
       {"Slice l 1 2 in0 a b -23300=2,-233,-233 1=0", "Concat c 2 1 b a j 0=0",
        "ShuffleChannel s 1 1 j out 0=2"},
       {{{1, 1, 4}, {0, 1, 2, 3}}},
       {{1, 1, 4}, {2, 0, 3, 1}}},
      {"concat along the height then shuffle",
       {"Concat c 2 1 in0 in1 j 0=1", "ShuffleChannel s 1 1 j out 0=2"},
       {{{1, 1, 4}, {0, 1, 2, 3}}, {{1, 1, 4}, {4, 5, 6, 7}}},
       {{1, 2, 4}, {0, 4, 2, 6, 1, 5, 3, 7}}},
      {"softmax over w",
       {"Softmax s 1 1 in0 out 0=0"},
       {{{2}, {0, std::log(3.f)}}},
       {{2}, {0.25f, 0.75f}}},
      {"softmax over channels",
       {"Softmax s 1 1 in0 out 0=0 1=1"},
       {{{1, 1, 2}, {std::log(3.f), 0}}},
       {{1, 1, 2}, {0.75f, 0.25f}}},
      {"eltwise weighted sum",
       {"Eltwise e 2 1 in0 in1 out 0=1 -23301=2,2.0,-1.0"},
       {{{2}, {1, 2}}, {{2}, {3, 5}}},
       {{2}, {-1, -1}}},
      {"eltwise max",
       {"Eltwise e 2 1 in0 in1 out 0=2"},
       {{{2}, {1, 7}}, {{2}, {3, 5}}},
       {{2}, {3, 7}}},
  };
  return v;
}

std::vector<LayerCase> normActCases() {
  std::vector<LayerCase> v = {
      {"ReLU slope", {"ReLU r 1 1 in0 out 0=0.5"}, {{{3}, {-2, 0, 3}}}, {{3}, {-1, 0, 3}}},
      {"clip", {"Clip c 1 1 in0 out 0=-1.0 1=1.0"}, {{{3}, {-2, 0.5f, 3}}}, {{3}, {-1, 0.5f, 1}}},
      {"hard sigmoid",
       {"HardSigmoid h 1 1 in0 out 0=0.2 1=0.5"},
       {{{3}, {-5, 0, 1}}},
       {{3}, {0, 0.5f, 0.7f}}},
      {"hard swish",
       {"HardSwish h 1 1 in0 out 0=0.2 1=0.5"},
       {{{3}, {-5, 1, 5}}},
       {{3}, {0, 0.7f, 5}}},
      {"tanh and swish",
       {"TanH t 1 1 in0 a", "Swish s 1 1 a out"},
       {{{1}, {1}}},
       {{1}, {std::tanh(1.f) * sigm(std::tanh(1.f))}}},
      {"sigmoid",
       {"Sigmoid s 1 1 in0 out"},
       {{{3}, {-30, 0, 2}}},
       {{3}, {sigm(-30), 0.5f, sigm(2)}}},
      {"unary ops",
       {"UnaryOp a 1 1 in0 b 0=0", "UnaryOp s 1 1 b c 0=5", "UnaryOp n 1 1 c out 0=1"},
       {{{2}, {-4, 9}}},
       {{2}, {-2, -3}}},
      {"dropout scale", {"Dropout d 1 1 in0 out 0=0.5"}, {{{2}, {2, 4}}}, {{2}, {1, 2}}},
  };
  {
    // Long enough for the sixteen- and eight-lane loops and the scalar tail, with both
    // clamps of the exponential.
    std::vector<float> x, swish, sigmoid;
    for (int i = 0; i < 37; i++) {
      const float a = i == 0 ? -100.f : i == 36 ? 100.f : -9.f + 0.5f * i;
      x.push_back(a);
      sigmoid.push_back(float(1.0 / (1.0 + std::exp(-double(a)))));
      swish.push_back(float(a / (1.0 + std::exp(-double(a)))));
    }
    v.push_back({"swish, whole vectors", {"Swish s 1 1 in0 out"}, {{{37}, x}}, {{37}, swish}});
    v.push_back(
        {"sigmoid, whole vectors", {"Sigmoid s 1 1 in0 out"}, {{{37}, x}}, {{37}, sigmoid}});
  }
  {
    LayerCase c{"batch norm",
                {"BatchNorm b 1 1 in0 out 0=2 1=0.0"},
                {{{2, 1, 2}, {1, 3, 2, 6}}},
                {{2, 1, 2}, {0, 2, 1, 5}}};
    // slope, mean, var, bias per channel: ch0 (x-1)/1*1+0; ch1 (x-2)/2*2+1 -> x-1.
    c.weights.raw({1, 2}).raw({1, 2}).raw({1, 4}).raw({0, 1});
    v.push_back(c);
  }
  {
    LayerCase c{"scale with bias",
                {"Scale s 1 1 in0 out 0=2 1=1"},
                {{{2, 1, 2}, {1, 2, 3, 4}}},
                {{2, 1, 2}, {3, 5, -2, -3}}};
    c.weights.raw({2, -1}).raw({1, 1});
    v.push_back(c);
  }
  {
    LayerCase c{"prelu per channel",
                {"PReLU p 1 1 in0 out 0=2"},
                {{{2, 1, 2}, {-2, 2, -2, 2}}},
                {{2, 1, 2}, {-1, 2, -0.2f, 2}}};
    c.weights.raw({0.5f, 0.1f});
    v.push_back(c);
  }
  {
    LayerCase c{"group norm, two groups",
                {"GroupNorm g 1 1 in0 out 0=2 1=2 2=0.00001"},
                {{{2, 1, 2}, {1, 3, 10, 10}}},
                {{2, 1, 2}, {-1 * 2 + 1, 1 * 2 + 1, 0, 0}}};
    c.weights.raw({2, 1}).raw({1, 0});
    c.tol = 1e-4f;
    v.push_back(c);
  }
  {
    LayerCase c{"layer norm of rows",
                {"LayerNorm l 1 1 in0 out 0=2 1=0.00001"},
                {{{2, 2}, {1, 3, 5, 5}}},
                {{2, 2}, {-1, 3, 0, 1}}};
    c.weights.raw({1, 2}).raw({0, 1});
    c.tol = 1e-4f;
    v.push_back(c);
  }
  {
    // Stride 2, 2x2 kernel: each input pixel writes its own 2x2 block.
    LayerCase c{"deconvolution stride 2",
                {"Deconvolution d 1 1 in0 out 0=1 1=2 3=2 5=1 6=4"},
                {{{2, 1, 1}, {1, 2}}},
                {{4, 2, 1}, {1.5f, 2.5f, 2.5f, 4.5f, 3.5f, 4.5f, 6.5f, 8.5f}}};
    c.weights.f32({1, 2, 3, 4}).raw({0.5f});
    v.push_back(c);
  }
  {
    LayerCase c{"depthwise deconvolution, padded",
                {"DeconvolutionDepthWise d 1 1 in0 out 0=2 1=3 4=1 5=0 6=18 7=2"},
                {{{1, 1, 2}, {1, 2}}},
                {{1, 1, 2}, {5, 10}}};
    std::vector<float> w(18, 0.f);
    w[4] = 5;   // centre tap of channel 0
    w[13] = 5;  // centre tap of channel 1
    c.weights.f32(w);
    v.push_back(c);
  }
  return v;
}

TEST(NcnnLayers, BinaryOpForms) {
  for (const LayerCase& c : binaryOpCases()) runCase(c);
}
TEST(NcnnLayers, ReductionAxesAndKeepdims) {
  for (const LayerCase& c : reductionCases()) runCase(c);
}
TEST(NcnnLayers, InterpModes) {
  for (const LayerCase& c : interpCases()) runCase(c);
}
TEST(NcnnLayers, PaddedPooling) {
  for (const LayerCase& c : poolingCases()) runCase(c);
}

// Pooling with explicit pads against a direct loop: max over the window's cells inside the
// picture, averages only where every window lies inside it (those also the same bits with every
// kernel).
struct PoolCase {
  int w, h, c, type, k, stride, pl, pr, pt, pb;
};

TEST(NcnnLayers, PoolingMatchesDirectLoop) {
  const PoolCase cases[] = {
      {8, 8, 3, 0, 5, 1, 2, 2, 2, 2},          // 5x5 max at stride 1 in two passes, short rows
      {70, 9, 2, 0, 5, 1, 2, 2, 2, 2},         // ... rows computed in place
      {11, 6, 2, 0, 3, 1, 0, 2, 1, 0},         // uneven padding
      {17, 13, 2, 0, 3, 2, 1, 1, 1, 1},        // stride 2 through the column phases, odd sizes
      {40, 11, 2, 0, 3, 2, 1, 1, 1, 1},        // ... rows long enough for the vector split
      {9, 7, 2, 0, 2, 2, 0, 0, 0, 0},          // the last column and row left out
      {13, 10, 2, 0, 4, 3, 2, 2, 2, 2},        // stride 3: the window loops
      {1, 1, 2, 0, 3, 1, 1, 1, 1, 1},          // one pixel
      {2, 2, 1, 0, 3, 1, 150, 150, 150, 150},  // padding too wide for a padded copy
      {21, 15, 3, 1, 3, 2, 0, 0, 0, 0},        // average, every window inside
      {16, 8, 2, 1, 2, 2, 0, 0, 0, 0},
      {112, 9, 2, 0, 3, 2, 0, 1, 0, 1},  // 3x3 stride-2 max with a tail, wide rows
      {23, 12, 2, 0, 5, 2, 2, 2, 2, 2},  // 5x5 stride-2 max
      {5, 5, 1, 0, 3, 2, 4, 4, 4, 4},    // windows wholly in the padding
      {161, 7, 2, 0, 3, 2, 1, 1, 1, 1},  // the detector's: 81 outputs, the last vector short
      {50, 40, 3, 0, 3, 2, 1, 1, 1, 1},  // several planes, rows of two vectors
      {33, 9, 2, 0, 1, 2, 0, 0, 0, 0},   // 1x1 windows at stride 2
      {47, 6, 2, 0, 2, 2, 1, 0, 0, 1},   // 2x2 windows, padded on the left and below
      // Averages with every window inside at stride 2 over rows of 16 outputs and more: four
      // vectors (64 outputs: a parser's 3x3), 33 outputs (a last vector of one), two vectors,
      // one, 2x2 and 5x5 windows (a tap pair of one), an odd last column unread.
      {130, 5, 2, 1, 3, 2, 0, 0, 0, 0},
      {67, 7, 2, 1, 3, 2, 0, 0, 0, 0},
      {66, 4, 3, 1, 3, 2, 0, 0, 0, 0},
      {34, 5, 2, 1, 3, 2, 0, 0, 0, 0},
      {41, 4, 2, 1, 2, 2, 0, 0, 0, 0},
      {45, 9, 2, 1, 5, 2, 0, 0, 0, 0},
      // ... planes of fewer outputs than a vector, gathered: the pyramid's 8x8 windows at their
      // own stride (four channels to a vector, the last vector short) and 4x4, 3x3 at stride 3
      // (two vectors a plane), a single output (two channels in one vector).
      {16, 16, 37, 1, 8, 8, 0, 0, 0, 0},
      {16, 16, 3, 1, 4, 4, 0, 0, 0, 0},
      {20, 11, 2, 1, 3, 3, 0, 0, 0, 0},
      {5, 5, 2, 1, 5, 1, 0, 0, 0, 0},
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (const PoolCase& c : cases) {
    const int outw = (c.w + c.pl + c.pr - c.k) / c.stride + 1;
    const int outh = (c.h + c.pt + c.pb - c.k) / c.stride + 1;
    std::vector<float> x(size_t(c.c) * c.w * c.h), y;
    for (float& v : x) v = u(rng);
    for (int q = 0; q < c.c; q++)
      for (int oy = 0; oy < outh; oy++)
        for (int ox = 0; ox < outw; ox++) {
          float m = -FLT_MAX, s = 0.f;
          for (int ky = 0; ky < c.k; ky++)
            for (int kx = 0; kx < c.k; kx++) {
              const int iy = oy * c.stride - c.pt + ky, ix = ox * c.stride - c.pl + kx;
              if (iy < 0 || iy >= c.h || ix < 0 || ix >= c.w) continue;
              const float v = x[(size_t(q) * c.h + iy) * c.w + ix];
              m = std::max(m, v);
              s += v;
            }
          y.push_back(c.type == 0 ? m : s / float(c.k * c.k));
        }
    const std::string line = "Pooling p 1 1 in0 out 0=" + std::to_string(c.type) +
                             " 1=" + std::to_string(c.k) + " 2=" + std::to_string(c.stride) +
                             " 3=" + std::to_string(c.pl) + " 13=" + std::to_string(c.pr) +
                             " 14=" + std::to_string(c.pt) + " 15=" + std::to_string(c.pb) + " 5=1";
    SCOPED_TRACE(line + " on " + std::to_string(c.w) + "x" + std::to_string(c.h));
    LayerCase lc{"pooling", {line}, {{{c.w, c.h, c.c}, x}}, {{outw, outh, c.c}, y}};
    lc.threads = 3;
    runCase(lc);
    // An average's taps are summed in the same order by every kernel: the same bits.
    if (c.type == 1) expectSameBitsAtTopLevels(lc);
  }
}

TEST(NcnnLayers, FusedActivations) {
  for (const LayerCase& c : activationCases()) runCase(c);
}
TEST(NcnnLayers, WeightStorageForms) {
  for (const LayerCase& c : weightFormCases()) runCase(c);
}
TEST(NcnnLayers, ShapeLayers) {
  for (const LayerCase& c : shapeCases()) runCase(c);
}
TEST(NcnnLayers, NormalisationsAndActivations) {
  for (const LayerCase& c : normActCases()) runCase(c);
}

// ---- inner product per row against a direct loop ----

TEST(NcnnLayers, InnerProductRowsMatchDirectLoop) {
  struct Case {
    int rows, ni, no;
    int activation;  // 0 none, 1 ReLU, 2 leaky ReLU (0.1), 3 clip to [-1, 0.5], 4 sigmoid
    bool bias;
  };
  // Blocks of 4 rows and of 64 outputs with every remainder: the landmark head's shape; 1, 2
  // and 3 rows left with 36 outputs left (two groups and 4 lanes); fewer outputs than one
  // group; one row of a deep product; outputs applied after the sums.
  const Case cases[] = {{134, 128, 512, 0, true}, {5, 64, 100, 1, true}, {6, 7, 20, 2, false},
                        {7, 33, 3, 3, true},      {1, 300, 16, 3, true}, {9, 33, 70, 4, true}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.ni) + " -> " +
                 std::to_string(c.no));
    std::vector<float> x(size_t(c.rows) * c.ni), w(size_t(c.no) * c.ni), b(c.no);
    for (float& v : x) v = u(rng);
    for (float& v : w) v = u(rng);
    for (float& v : b) v = u(rng);
    std::vector<float> y(size_t(c.rows) * c.no);
    for (int r = 0; r < c.rows; r++)
      for (int o = 0; o < c.no; o++) {
        double s = c.bias ? b[o] : 0.0;
        for (int i = 0; i < c.ni; i++)
          s += double(x[size_t(r) * c.ni + i]) * w[size_t(o) * c.ni + i];
        if (c.activation == 1) s = std::max(s, 0.0);
        if (c.activation == 2) s = s > 0 ? s : 0.1 * s;
        if (c.activation == 3) s = std::min(std::max(s, -1.0), 0.5);
        if (c.activation == 4) s = 1.0 / (1.0 + std::exp(-s));
        y[size_t(r) * c.no + o] = float(s);
      }
    std::string line = "InnerProduct ip 1 1 in0 out 0=" + std::to_string(c.no) +
                       " 1=" + std::to_string(c.bias ? 1 : 0) + " 2=" + std::to_string(w.size());
    if (c.activation == 2)
      line += " 9=2 -23310=1,0.1";
    else if (c.activation == 3)
      line += " 9=3 -23310=2,-1.0,0.5";
    else if (c.activation != 0)
      line += " 9=" + std::to_string(c.activation);
    LayerCase lc{"inner product rows", {line}, {{{c.ni, c.rows}, x}}, {{c.no, c.rows}, y}};
    lc.weights.f32(w);
    if (c.bias) lc.weights.raw(b);
    lc.tol = 1e-4f;
    lc.threads = 3;
    runCase(lc);
  }
}

// ---- convolution fast paths against a direct loop ----

struct ConvCase {
  int inch, outch, w, h, k, stride, pad, dilation, group;
  bool depthwise_layer;
  float pad_value = 0.f;
  // Fused: 0 none, 1 ReLU, 2 leaky ReLU (0.1), 3 clip to [-1, 0.5], 4 sigmoid; 5 a Swish layer
  // after it (which the network has the convolution apply); 6 hard swish (0.2, 0.5), which the
  // direct kernels apply to the stored sums rather than in registers.
  int activation = 1;
  bool winograd = false;  // the transform changes rounding: tolerance relative to the output
  bool direct = false;    // meant for a direct kernel (pointwise, 3x3 stride 2, or narrow rows)
  int pad_y = -1;         // top and bottom padding, when not pad
};

// The fused activations of the convolution cases (see ConvCase), in double.
float activated(double s, int activation) {
  switch (activation) {
    case 0:
      return float(s);
    case 2:
      return float(s > 0 ? s : 0.1 * s);
    case 3:
      return float(std::min(std::max(s, -1.0), 0.5));
    case 4:
      return float(1.0 / (1.0 + std::exp(-s)));
    case 5:
      return float(s / (1.0 + std::exp(-s)));
    case 6:
      return float(s * std::min(std::max(s * 0.2 + 0.5, 0.0), 1.0));
    default:
      return float(std::max(s, 0.0));
  }
}

// The .param keys of a fused activation (none for 5, which is a Swish layer after it).
std::string activationKeys(int activation) {
  if (activation == 2) return " 9=2 -23310=1,0.1";
  if (activation == 3) return " 9=3 -23310=2,-1.0,0.5";
  if (activation == 6) return " 9=6 -23310=2,0.2,0.5";
  if (activation != 0 && activation != 5) return " 9=" + std::to_string(activation);
  return "";
}

std::vector<float> referenceConv(const std::vector<float>& x, const std::vector<float>& wt,
                                 const std::vector<float>& b, const ConvCase& c, int outw,
                                 int outh) {
  std::vector<float> y(size_t(c.outch) * outw * outh);
  const int icg = c.inch / c.group, ocg = c.outch / c.group;
  const int pad_y = c.pad_y < 0 ? c.pad : c.pad_y;
  for (int oc = 0; oc < c.outch; oc++) {
    const int g = oc / ocg;
    for (int oy = 0; oy < outh; oy++)
      for (int ox = 0; ox < outw; ox++) {
        double s = b[oc];
        for (int ic = 0; ic < icg; ic++)
          for (int ky = 0; ky < c.k; ky++)
            for (int kx = 0; kx < c.k; kx++) {
              const int iy = oy * c.stride - pad_y + ky * c.dilation;
              const int ix = ox * c.stride - c.pad + kx * c.dilation;
              if (iy < 0 || iy >= c.h || ix < 0 || ix >= c.w) {
                s += double(c.pad_value) * wt[((size_t(oc) * icg + ic) * c.k + ky) * c.k + kx];
                continue;
              }
              s += double(x[(size_t(g * icg + ic) * c.h + iy) * c.w + ix]) *
                   wt[((size_t(oc) * icg + ic) * c.k + ky) * c.k + kx];
            }
        y[(size_t(oc) * outh + oy) * outw + ox] = activated(s, c.activation);
      }
  }
  return y;
}

TEST(NcnnLayers, ConvolutionMatchesDirectLoop) {
  const ConvCase cases[] = {
      {3, 16, 17, 13, 3, 2, 1, 1, 1, false},    // stem-like, odd sizes, stride 2
      {8, 6, 9, 30, 3, 1, 1, 1, 1, false},      // rows that straddle column blocks
      {4, 5, 40, 6, 3, 1, 1, 1, 1, false},      // wide rows: interior blocks take the fast gather
      {3, 4, 60, 7, 3, 2, 1, 1, 1, false},      // the same at stride 2
      {2, 3, 50, 9, 3, 1, 2, 2, 1, false},      // ... and dilated
      {3, 4, 30, 8, 5, 1, 2, 1, 1, false},      // wide 5x5: rows shared by the taps
      {2, 3, 31, 9, 7, 1, 3, 1, 1, false},      // wide 7x7
      {3, 4, 44, 5, 3, 1, 1, 1, 1, false},      // blocks kept to rows, the last one narrower
      {2, 3, 22, 6, 5, 1, 2, 1, 1, false},      // rows narrower than one block
      {32, 7, 5, 5, 1, 1, 0, 1, 1, false},      // pointwise, output rows not a multiple of 4
      {300, 5, 4, 3, 1, 1, 0, 1, 1, false},     // k split over several slices
      {300, 9, 10, 6, 1, 1, 0, 1, 1, false},    // pointwise blocks read in place, k in slices
      {64, 14, 8, 8, 7, 1, 3, 1, 1, false},     // 7x7 on 8x8: row tiles, padding rows skipped
      {40, 10, 20, 9, 3, 1, 1, 1, 1, false},    // 3x3, k over two slices
      {128, 20, 16, 16, 3, 2, 1, 1, 1, false},  // stride 2 onto 8x8: tile rows copied
      {16, 12, 10, 10, 3, 1, 1, 1, 1, false, 0.25f},  // padding value: nothing skipped
      {8, 8, 13, 7, 3, 1, 0, 1, 1, false},            // unpadded: read in place, the tail copied
      {8, 6, 11, 9, 1, 2, 0, 1, 1, false},            // pointwise at stride 2
      {8, 8, 130, 130, 3, 1, 1, 1, 1, false},         // large input: copied in bands of rows
      {3, 8, 331, 211, 3, 2, 1, 1, 1, false},         // ... at stride 2, the last band short
      {4, 5, 7, 6, 1, 1, 1, 1, 1, false},             // pointwise with padding
      {4, 4, 11, 9, 5, 1, 2, 1, 1, false},            // 5x5
      {4, 4, 11, 9, 3, 1, 2, 2, 1, false},            // dilated
      {8, 8, 10, 10, 3, 1, 1, 1, 4, true},            // grouped
      {6, 6, 13, 11, 3, 1, 1, 1, 6, true},            // depthwise 3x3
      {6, 6, 13, 11, 3, 2, 1, 1, 6, true},            // depthwise 3x3 stride 2
      {5, 5, 12, 12, 5, 1, 2, 1, 5, true},            // depthwise 5x5
      {5, 5, 12, 12, 3, 3, 0, 2, 5, true},            // depthwise generic (stride 3, dilation 2)
      {4, 4, 2, 3, 3, 1, 1, 1, 4, true},              // depthwise, picture narrower than the kernel
      {4, 4, 14, 9, 3, 2, 0, 1, 4, true},             // depthwise stride 2 unpadded, even width
      {3, 3, 7, 6, 3, 1, 2, 1, 3, true},   // depthwise, padding wider than the taps reach
      {3, 3, 9, 8, 5, 2, 2, 1, 3, true},   // depthwise 5x5 stride 2
      {3, 3, 10, 9, 7, 1, 3, 1, 3, true},  // depthwise 7x7
      // Depthwise over the padded plane as one flat run: rows not a multiple of the vector
      // width, rows computed in place (64 and wider, here dilated), runs shorter than one
      // vector, stride 2 through the column phases (odd and even padding, odd sizes), other
      // strides and dilations, padding values, each fused activation; wide pictures read in
      // place, and padding too wide for a copy.
      {8, 8, 10, 10, 3, 1, 1, 1, 8, true},
      {3, 3, 70, 5, 3, 1, 2, 2, 3, true, 0.f, 2},
      {2, 2, 67, 4, 5, 1, 2, 1, 2, true, 0.f, 0},
      {3, 3, 1, 1, 3, 1, 1, 1, 3, true},
      {2, 2, 3, 2, 3, 1, 1, 1, 2, true, 0.f, 3},
      {5, 5, 41, 19, 3, 2, 1, 1, 5, true},
      {3, 3, 37, 12, 5, 2, 2, 1, 3, true, 0.f, 0},
      {3, 3, 150, 7, 3, 2, 1, 1, 3, true, 0.f, 2},
      {3, 3, 20, 15, 3, 2, 2, 2, 3, true},
      {3, 3, 19, 14, 2, 3, 0, 1, 3, true},
      {4, 4, 11, 7, 3, 1, 1, 1, 4, true, 0.5f, 3},
      {4, 4, 23, 9, 3, 2, 1, 1, 4, true, -0.25f, 2},
      {6, 6, 8, 8, 5, 1, 2, 1, 6, true, 0.f, 0},
      {2, 2, 32, 32, 5, 1, 2, 1, 2, true, 0.f, 0},
      {3, 3, 12, 7, 3, 1, 1, 1, 3, true, 0.f, 4},
      {1, 1, 2, 2, 3, 1, 150, 1, 1, true, 0.25f, 0},
      // Rows wide enough to be read in place, the ReLU applied as the sums are stored.
      {4, 4, 72, 6, 3, 1, 1, 1, 4, true},
      {3, 3, 80, 7, 5, 1, 2, 1, 3, true},
      // Winograd F(4x4, 3x3): whole tiles, partial tiles at both edges, unpadded, several
      // passes of tile rows, a padding value, wider padding, and a picture too small for it.
      {64, 32, 16, 16, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      {33, 35, 34, 33, 3, 1, 1, 1, 1, false, 0.f, 2, true},
      {64, 33, 22, 18, 3, 1, 0, 1, 1, false, 0.f, 3, true},
      {32, 40, 70, 60, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      {48, 48, 19, 21, 3, 1, 1, 1, 1, false, 0.5f, 1, true},
      {64, 32, 17, 17, 3, 1, 2, 1, 1, false, 0.f, 1, true},
      {64, 64, 6, 6, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      // Few channels (groups of 8 tiles side by side): several passes with a partial group at
      // each row's end and a Swish after it; whole groups written in place over a last tile
      // row cut short; a padding value at every edge; outputs not a whole row block of the
      // product, unpadded; products deep enough to be taken in slices; the smallest picture
      // and the fewest channels taken.
      {16, 16, 70, 60, 3, 1, 1, 1, 1, false, 0.f, 5, true},
      {16, 16, 128, 9, 3, 1, 1, 1, 1, false, 0.f, 0, true},
      {16, 16, 37, 29, 3, 1, 1, 1, 1, false, -0.75f, 2, true},
      {12, 9, 44, 44, 3, 1, 0, 1, 1, false, 0.f, 4, true},
      {260, 16, 16, 16, 3, 1, 1, 1, 1, false, 0.f, 0, true},
      {48, 48, 13, 13, 3, 1, 1, 1, 1, false, 0.f, 5, true},
      {8, 8, 64, 36, 3, 1, 1, 1, 1, false, 0.5f, 3, true},
      // Direct 3x3 stride 2 (AVX-512): two groups of 16 outputs with a Swish after them; a group
      // of 16 and one of 8 over odd sizes, the last run of columns partial; the most input
      // channels taken, one column in the last run; unpadded; padding wider than the kernel
      // reaches (kernel rows and columns outside the picture); two output rows; padding on
      // the rows only.
      {16, 32, 64, 40, 3, 2, 1, 1, 1, false, 0.f, 5, false, true},
      {3, 24, 45, 33, 3, 2, 1, 1, 1, false, 0.f, 2, false, true},
      {256, 16, 34, 20, 3, 2, 1, 1, 1, false, 0.f, 3, false, true},
      {4, 8, 40, 12, 3, 2, 0, 1, 1, false, 0.f, 0, false, true},
      {2, 16, 31, 9, 3, 2, 2, 1, 1, false, 0.f, 4, false, true},
      {3, 16, 33, 3, 3, 2, 1, 1, 1, false, 0.f, 1, false, true},
      {3, 16, 21, 14, 3, 2, 0, 1, 1, false, 0.f, 1, false, true, 2},
      {5, 21, 26, 11, 3, 2, 1, 1, 1, false, 0.f, 1, false, true},  // 16 + 5 outputs
      {2, 3, 19, 8, 3, 2, 1, 1, 1, false, 0.f, 2, false, true},    // 3 outputs of 8 lanes
      // 8 columns, two rows to a vector: the last pair a single row; wide padding; a Swish.
      {16, 24, 16, 13, 3, 2, 1, 1, 1, false, 0.f, 1, false, true},
      {3, 16, 14, 10, 3, 2, 2, 1, 1, false, 0.f, 3, false, true},
      {8, 8, 15, 16, 3, 2, 1, 1, 1, false, 0.f, 5, false, true},
      // Direct pointwise: groups of 16 and 8, pixels not a whole number of vectors and runs
      // of pixels split over the threads; outputs past the last group of 8 (5 of them, 7,
      // 16 + 3); one pixel; deep products; each activation, Swish after it; two whole groups.
      {16, 40, 37, 29, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {40, 5, 9, 7, 1, 1, 0, 1, 1, false, 0.f, 2, false, true},
      {3, 7, 1, 1, 1, 1, 0, 1, 1, false, 0.f, 3, false, true},
      {288, 19, 10, 10, 1, 1, 0, 1, 1, false, 0.f, 4, false, true},
      {64, 24, 16, 3, 1, 1, 0, 1, 1, false, 0.f, 5, false, true},
      {3, 32, 130, 70, 1, 1, 0, 1, 1, false, 0.f, 0, false, true},
      // Blocks of 48 pixels and a rest, 16 + 7 outputs.
      {20, 23, 13, 8, 1, 1, 0, 1, 1, false, 0.f, 2, false, true},
      // Direct, narrow rows (16, 8 or 4 columns: 1, 2 or 4 rows to a vector): a Swish after
      // 16 + 8 outputs; 5x5 with a last vector of rows cut short; 8 + 1 outputs, clipped; 7x7;
      // a padding value on rows that would otherwise be skipped; unpadded.
      {6, 24, 16, 9, 3, 1, 1, 1, 1, false, 0.f, 5, false, true},
      {12, 16, 8, 7, 5, 1, 2, 1, 1, false, 0.f, 2, false, true},
      {5, 9, 4, 6, 3, 1, 1, 1, 1, false, 0.f, 3, false, true},
      {16, 8, 10, 10, 7, 1, 2, 1, 1, false, 0.f, 0, false, true},
      {4, 8, 6, 6, 5, 1, 3, 1, 1, false, 0.5f, 1, false, true},
      {8, 16, 10, 10, 3, 1, 0, 1, 1, false, 0.f, 4, false, true},
      // Direct, at most 8 outputs as one flat run over the padded rows, blocks crossing rows:
      // 2 outputs (a detection head); 8 (two vectors each); 3 with 5x5; 1 with 7x7 and a
      // sigmoid after the sums; a padding value; unpadded with a Swish after it; 16 columns
      // but only 4 outputs; columns padded but not rows; one output column.
      {16, 2, 40, 12, 3, 1, 1, 1, 1, false, 0.f, 0, false, true},
      {9, 8, 20, 20, 3, 1, 1, 1, 1, false, 0.f, 1, false, true},
      {5, 3, 23, 7, 5, 1, 2, 1, 1, false, 0.f, 2, false, true},
      {7, 1, 37, 5, 7, 1, 3, 1, 1, false, 0.f, 4, false, true},
      {6, 6, 10, 10, 3, 1, 1, 1, 1, false, 0.5f, 3, false, true},
      {4, 5, 12, 9, 3, 1, 0, 1, 1, false, 0.f, 5, false, true},
      {3, 4, 16, 6, 3, 1, 1, 1, 1, false, 0.f, 1, false, true},
      {8, 7, 30, 3, 3, 1, 1, 1, 1, false, 0.f, 1, false, true, 0},
      {4, 2, 3, 9, 3, 1, 0, 1, 1, false, 0.f, 1, false, true},
      // Direct, 9 to 16 outputs as two flat runs: 16 from 64 inputs, ahead of the Winograd
      // path (a context module's layer, one group of 16 halved); 12 (groups of 8 and 4: blocks of
      // two sizes); 9 with 5x5 (8 and 1: the widest block reaches furthest down); 13 clipped,
      // unpadded rows; 16 with a padding value.
      {64, 16, 21, 13, 3, 1, 1, 1, 1, false, 0.f, 1, false, true},
      {7, 12, 19, 9, 3, 1, 1, 1, 1, false, 0.f, 2, false, true},
      {5, 9, 11, 10, 5, 1, 2, 1, 1, false, 0.f, 0, false, true},
      {6, 13, 30, 3, 3, 1, 1, 1, 1, false, 0.f, 3, false, true, 0},
      {10, 16, 12, 12, 3, 1, 1, 1, 1, false, 0.5f, 4, false, true},
      // Hard swish after the sums of each direct kernel: pointwise, 3x3 stride 2, narrow rows,
      // flat (one run and two).
      {24, 20, 9, 7, 1, 1, 0, 1, 1, false, 0.f, 6, false, true},
      {10, 24, 19, 11, 3, 2, 1, 1, 1, false, 0.f, 6, false, true},
      // Direct pointwise with padding (the border its bias and activation alone): 16 + 8
      // outputs with a sigmoid; the rows padded only; a Swish after it; padding of three with
      // leaky ReLU; hard swish after the sums; a classifier's 512 -> 40 over 13x13, ReLU; a
      // padding value (its products: the general path).
      {24, 24, 13, 13, 1, 1, 1, 1, 1, false, 0.f, 4, false, true},
      {16, 40, 9, 7, 1, 1, 0, 1, 1, false, 0.f, 1, false, true, 2},
      {8, 19, 5, 6, 1, 1, 1, 1, 1, false, 0.f, 5, false, true},
      {3, 16, 4, 3, 1, 1, 3, 1, 1, false, 0.f, 2, false, true},
      {12, 8, 6, 5, 1, 1, 1, 1, 1, false, 0.f, 6, false, true},
      {512, 40, 13, 13, 1, 1, 1, 1, 1, false, 0.f, 1, false, true},
      {5, 8, 6, 5, 1, 1, 1, 1, 1, false, 0.5f, 1},
      {6, 16, 8, 8, 3, 1, 1, 1, 1, false, 0.f, 6, false, true},
      {5, 3, 21, 6, 3, 1, 1, 1, 1, false, 0.f, 6, false, true},
      {9, 14, 13, 7, 3, 1, 1, 1, 1, false, 0.f, 6, false, true},
      // Winograd, tiles taken 8 at a time across the ends of tile rows: 5 a row (the last 8
      // one tile); 3 a row, the last column cut; two tile rows; cut at both edges, with a
      // padding value; unpadded, 11 a row over 3 rows, the last row cut; 6 a row with a Swish
      // after it; 15 a row over two rows, a last 8 of 6 tiles, a padding value at the left and
      // right only.
      {64, 32, 20, 20, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      {48, 24, 9, 30, 3, 1, 1, 1, 1, false, 0.f, 2, true},
      {64, 48, 30, 8, 3, 1, 1, 1, 1, false, 0.f, 0, true},
      {48, 40, 14, 14, 3, 1, 1, 1, 1, false, -0.5f, 3, true},
      {32, 32, 45, 11, 3, 1, 0, 1, 1, false, 0.f, 4, true},
      {40, 56, 23, 13, 3, 1, 1, 1, 1, false, 0.f, 5, true},
      {24, 24, 60, 10, 3, 1, 1, 1, 1, false, 0.75f, 1, true, false, 0},
      // Direct depthwise 3x3 (AVX-512) at stride 1 as one flat run: one pixel; one column;
      // rows narrower than a vector (several rows to one); 10, 11, 16, 17 and 41 columns;
      // wide rows whose inner vectors load unmasked; a padding value at every border; each
      // activation, a Swish after it, hard swish after the sums, none.
      {4, 4, 1, 1, 3, 1, 1, 1, 4, true, 0.f, 1, false, true},
      {3, 3, 1, 20, 3, 1, 1, 1, 3, true, 0.f, 2, false, true},
      {5, 5, 3, 7, 3, 1, 1, 1, 5, true, 0.f, 1, false, true},
      {7, 7, 10, 10, 3, 1, 1, 1, 7, true, 0.f, 1, false, true},
      {6, 6, 11, 11, 3, 1, 1, 1, 6, true, 0.f, 3, false, true},
      {3, 3, 16, 9, 3, 1, 1, 1, 3, true, 0.f, 4, false, true},
      {3, 3, 17, 5, 3, 1, 1, 1, 3, true, 0.f, 5, false, true},
      {9, 9, 41, 41, 3, 1, 1, 1, 9, true, 0.f, 1, false, true},
      {2, 2, 160, 6, 3, 1, 1, 1, 2, true, 0.f, 0, false, true},
      {3, 3, 20, 13, 3, 1, 1, 1, 3, true, 0.5f, 1, false, true},
      {3, 3, 21, 21, 3, 1, 1, 1, 3, true, -0.25f, 6, false, true},
      // ... at stride 2 as rows of 16 outputs: blocks whose columns all lie inside the row and
      // a partial last one (160 and 47 to 49 columns); odd and even sizes; unpadded; padding of
      // two (rows and columns wholly outside); the rows only; a padding value on rows outside
      // the picture; one pixel; each activation.
      {3, 3, 160, 7, 3, 2, 1, 1, 3, true, 0.f, 1, false, true},
      {2, 2, 47, 5, 3, 2, 1, 1, 2, true, 0.f, 2, false, true},
      {2, 2, 48, 6, 3, 2, 1, 1, 2, true, 0.f, 3, false, true},
      {2, 2, 49, 3, 3, 2, 1, 1, 2, true, 0.f, 4, false, true},
      {5, 5, 41, 41, 3, 2, 1, 1, 5, true, 0.f, 1, false, true},
      {6, 6, 10, 10, 3, 2, 1, 1, 6, true, 0.f, 5, false, true},
      {4, 4, 11, 12, 3, 2, 0, 1, 4, true, 0.f, 0, false, true},
      {3, 3, 9, 8, 3, 2, 2, 1, 3, true, 0.f, 6, false, true},
      {3, 3, 37, 9, 3, 2, 0, 1, 3, true, 0.f, 1, false, true, 1},
      {3, 3, 34, 9, 3, 2, 1, 1, 3, true, 0.75f, 2, false, true},
      {2, 2, 1, 1, 3, 2, 1, 1, 2, true, -0.5f, 0, false, true},
      // Direct pointwise over few pixels: blocks of three, two and one vectors, then the last
      // pixels with the vectors over the outputs (1 to 15 of them; 16 + 5, 8 + 5 outputs);
      // runs of pixels with a last run of 4, split over the threads; each activation.
      {33, 21, 3, 5, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {17, 13, 7, 7, 1, 1, 0, 1, 1, false, 0.f, 2, false, true},
      {40, 35, 21, 21, 1, 1, 0, 1, 1, false, 0.f, 3, false, true},
      {24, 16, 11, 11, 1, 1, 0, 1, 1, false, 0.f, 4, false, true},
      {96, 13, 10, 10, 1, 1, 0, 1, 1, false, 0.f, 5, false, true},
      {64, 8, 6, 6, 1, 1, 0, 1, 1, false, 0.f, 6, false, true},
      {200, 24, 2, 2, 1, 1, 0, 1, 1, false, 0.f, 0, false, true},
      {512, 40, 14, 14, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {700, 20, 14, 14, 1, 1, 0, 1, 1, false, 0.f, 2, false, true},
      // Winograd by groups of 16 outputs (AVX-512): a pass of 65 tiles (a block of 48, a whole
      // vector and one of a single tile; 16 + 8 outputs, the last group zero-padded); passes
      // of 39 and 26 tiles (a block of 48 with 7 of its last 16, 20 outputs); passes of three
      // of the four tile rows that fit, whole and partial vectors of 16; one vector of 16
      // tiles for 16 groups of outputs.
      {16, 24, 52, 20, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      {64, 20, 52, 20, 3, 1, 1, 1, 1, false, 0.25f, 2, true},
      {64, 64, 40, 40, 3, 1, 1, 1, 1, false, 0.f, 5, true},
      {64, 256, 14, 14, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      // Winograd over few tiles: 9 (a detector's 64 -> 32 on 10x10, 44 of its 144 tile pixels
      // past the picture's edge; the direct 9 tiles of 10 -> 16 on 12x12 stay below the work
      // that pays); 16 -> 16 on 20x20.
      {64, 32, 10, 10, 3, 1, 1, 1, 1, false, 0.f, 0, true},
      {16, 16, 20, 20, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      // Winograd's output over tile rows shorter than 8 tiles, 8 at a time across the rows: 2
      // a row over two passes (of 16 and 4 tile rows) with a leaky ReLU over each pass's rows;
      // 3 a row, the last column and row of tiles cut, a Swish after it.
      {256, 16, 8, 80, 3, 1, 1, 1, 1, false, 0.f, 2, true},
      {24, 40, 10, 27, 3, 1, 1, 1, 1, false, 0.f, 5, true},
      // Winograd on either side of the tiles that take all outputs' products at once: 1023
      // tiles by groups of outputs, 1024 (a picture of 128x128) by the pointwise products.
      {8, 24, 124, 132, 3, 1, 1, 1, 1, false, 0.f, 1, true},
      {8, 24, 128, 128, 3, 1, 1, 1, 1, false, 0.f, 3, true},
      // Inputs of 256 to 512 KB: each group over all the pixels where the weights are at least
      // as large, each fetching the next one's weights over its first pass (640 -> 110 at 13x8,
      // 16 x 6 + 8 + 6 outputs; weights exactly as large as the input; 1000 -> 130 at 11x11);
      // runs of pixels where they are smaller (640 -> 95; an input of exactly 512 KB and one
      // channel more; 16 + 16 + 8 + 5 outputs; 520 -> 37 at 14x14) or the input larger
      // (1000 -> 130 at 12x11); deep products over one pixel and over 21 (a last 5 after a
      // vector); 1..21 squares with channels not a multiple of 16.
      {640, 110, 13, 8, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {640, 100, 13, 8, 1, 1, 0, 1, 1, false, 0.f, 2, false, true},
      {1000, 130, 11, 11, 1, 1, 0, 1, 1, false, 0.f, 5, false, true},
      {640, 95, 13, 8, 1, 1, 0, 1, 1, false, 0.f, 3, false, true},
      {512, 24, 16, 16, 1, 1, 0, 1, 1, false, 0.f, 3, false, true},
      {513, 24, 16, 16, 1, 1, 0, 1, 1, false, 0.f, 0, false, true},
      {300, 45, 15, 15, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {520, 37, 14, 14, 1, 1, 0, 1, 1, false, 0.f, 5, false, true},
      {1000, 130, 12, 11, 1, 1, 0, 1, 1, false, 0.f, 4, false, true},
      {1000, 70, 1, 1, 1, 1, 0, 1, 1, false, 0.f, 2, false, true},
      {640, 100, 3, 7, 1, 1, 0, 1, 1, false, 0.f, 4, false, true},
      {232, 232, 11, 11, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {116, 116, 21, 21, 1, 1, 0, 1, 1, false, 0.f, 6, false, true},
      {290, 29, 10, 10, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {77, 61, 2, 9, 1, 1, 0, 1, 1, false, 0.f, 0, false, true},
      // A last group of 8 with 1 to 6 outputs (the rest of its lanes computed, never stored):
      // 58 (16 x 3 + 8 + 2) at 41x41 (blocks of three vectors, one last pixel); 116 (+ 4) at
      // 9x9 (blocks of three and two vectors, one pixel); 18 (16 + 2) with a block of one
      // vector; 3 with a block of two and 4 last pixels; 1 with a Swish after it; 4 over one
      // vector; 12 (8 + 4) in runs of pixels; 6.
      {24, 58, 41, 41, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      {116, 116, 9, 9, 1, 1, 0, 1, 1, false, 0.f, 2, false, true},
      {37, 18, 8, 8, 1, 1, 0, 1, 1, false, 0.f, 3, false, true},
      {19, 3, 6, 6, 1, 1, 0, 1, 1, false, 0.f, 4, false, true},
      {45, 1, 7, 7, 1, 1, 0, 1, 1, false, 0.f, 5, false, true},
      {29, 4, 4, 4, 1, 1, 0, 1, 1, false, 0.f, 0, false, true},
      {10, 12, 130, 110, 1, 1, 0, 1, 1, false, 0.f, 6, false, true},
      {33, 6, 10, 8, 1, 1, 0, 1, 1, false, 0.f, 1, false, true},
      // Direct depthwise 3x3 over runs of whole channels per worker (7, 11 and 8 channels on
      // 3 threads: runs of unequal length), the stride-2 kernel prefetching on into the next
      // channel: 81 -> 41 as in the mobile detectors, 41 -> 21, an odd height with a padding
      // value, 81 at stride 1.
      {7, 7, 81, 81, 3, 2, 1, 1, 7, true, 0.f, 0, false, true},
      {11, 11, 41, 41, 3, 2, 1, 1, 11, true, 0.f, 2, false, true},
      {8, 8, 33, 17, 3, 2, 1, 1, 8, true, -0.5f, 1, false, true},
      {7, 7, 81, 81, 3, 1, 1, 1, 7, true, 0.f, 3, false, true},
      // ... at stride 2, blocks whose loads end one to three columns past the row (45, 46 and
      // 77 columns), the right padding read from them: masked, with a padding value.
      {3, 3, 45, 7, 3, 2, 1, 1, 3, true, 0.f, 0, false, true},
      {3, 3, 46, 6, 3, 2, 1, 1, 3, true, 0.5f, 1, false, true},
      {3, 3, 77, 5, 3, 2, 1, 1, 3, true, -0.25f, 2, false, true},
      // ... at stride 1 over rows of 64 and more, two output rows at a time: whole vectors
      // and an odd height (the last row alone); one row; 65 columns (a last vector of one),
      // a padding value; an even height, hard swish; 80 x 80 with a Swish after it; 97
      // columns over three rows, sigmoid; two rows, leaky ReLU, a padding value.
      {3, 3, 64, 5, 3, 1, 1, 1, 3, true, 0.f, 1, false, true},
      {2, 2, 70, 1, 3, 1, 1, 1, 2, true, 0.f, 0, false, true},
      {2, 2, 65, 7, 3, 1, 1, 1, 2, true, -0.5f, 3, false, true},
      {3, 3, 100, 8, 3, 1, 1, 1, 3, true, 0.25f, 6, false, true},
      {4, 4, 80, 80, 3, 1, 1, 1, 4, true, 0.f, 5, false, true},
      {2, 2, 97, 3, 3, 1, 1, 1, 2, true, 0.f, 4, false, true},
      {5, 5, 64, 2, 3, 1, 1, 1, 5, true, 0.75f, 2, false, true},
      // Direct, up to 4 outputs of a picture padded to its own size from 16 inputs or more,
      // straight from the input in bands of rows: a detector's score head with a sigmoid (whole
      // bands); one output over 47 columns and a last band cut short; 5x5 in column chunks of 3,
      // 3 and 1 vectors, three outputs; 7x7 over fewer rows than the kernel, hard swish after the
      // sums; two vectors a row with a Swish after it; 64 columns (chunks of 3 and 1), clipped.
      {16, 2, 40, 40, 3, 1, 1, 1, 1, false, 0.f, 4, false, true},
      {17, 1, 47, 11, 3, 1, 1, 1, 1, false, 0.f, 0, false, true},
      {16, 3, 100, 7, 5, 1, 2, 1, 1, false, 0.f, 2, false, true},
      {20, 4, 16, 3, 7, 1, 3, 1, 1, false, 0.f, 6, false, true},
      {16, 2, 32, 9, 3, 1, 1, 1, 1, false, 0.f, 5, false, true},
      {24, 4, 64, 5, 3, 1, 1, 1, 1, false, 0.f, 3, false, true},
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (const ConvCase& c : cases) {
    SCOPED_TRACE("inch " + std::to_string(c.inch) + " k " + std::to_string(c.k) + " stride " +
                 std::to_string(c.stride) + " group " + std::to_string(c.group));
    std::vector<float> x(size_t(c.inch) * c.w * c.h),
        wt(size_t(c.outch) * (c.inch / c.group) * c.k * c.k), b(c.outch);
    for (float& v : x) v = u(rng);
    for (float& v : wt) v = u(rng);
    for (float& v : b) v = u(rng);
    const int ke = c.dilation * (c.k - 1) + 1;
    const int pad_y = c.pad_y < 0 ? c.pad : c.pad_y;
    const int outw = (c.w + 2 * c.pad - ke) / c.stride + 1,
              outh = (c.h + 2 * pad_y - ke) / c.stride + 1;
    const std::string type = c.depthwise_layer ? "ConvolutionDepthWise" : "Convolution";
    const bool swish = c.activation == 5;
    std::string line = type + " c 1 1 in0 " + (swish ? "mid" : "out") +
                       " 0=" + std::to_string(c.outch) + " 1=" + std::to_string(c.k) +
                       " 2=" + std::to_string(c.dilation) + " 3=" + std::to_string(c.stride) +
                       " 4=" + std::to_string(c.pad) + " 5=1 6=" + std::to_string(wt.size());
    line += activationKeys(c.activation);
    if (c.pad_y >= 0) line += " 14=" + std::to_string(c.pad_y) + " 16=" + std::to_string(c.pad_y);
    if (c.pad_value != 0.f) line += " 18=" + std::to_string(c.pad_value);
    if (c.depthwise_layer) line += " 7=" + std::to_string(c.group);
    std::vector<std::string> layers = {line};
    if (swish) layers.push_back("Swish s 1 1 mid out");
    LayerCase lc{"conv",
                 layers,
                 {{{c.w, c.h, c.inch}, x}},
                 {{outw, outh, c.outch}, referenceConv(x, wt, b, c, outw, outh)}};
    lc.weights.f32(wt).raw(b);
    lc.tol = 1e-4f;
    // Winograd's rounding: a tolerance relative to the output.
    const auto relative_tol = [&lc] {
      float peak = 0.f;
      for (float v : lc.expected.values) peak = std::max(peak, std::abs(v));
      return 1e-4f * (1.f + peak);
    };
    if (c.winograd) {
      // The case is meant for the Winograd path: the layer must take it at this size.
      ncnn::ConvParams p;
      p.kernel_w = p.kernel_h = 3;
      EXPECT_EQ(ncnn::winograd_pays(p, c.inch, c.outch, outw, outh),
                ((outw + 3) / 4) * ((outh + 3) / 4) >= 9);
      EXPECT_FALSE(ncnn::conv_narrow_first(outw, c.inch, c.outch));
      lc.tol = relative_tol();
      lc.threads = 3;
    }
    if (c.direct && c.depthwise_layer) {
      // Meant for the direct depthwise kernel: the layer must take it on AVX-512 machines.
      ncnn::ConvParams p;
      p.kernel_w = p.kernel_h = c.k;
      p.stride_w = p.stride_h = c.stride;
      const int pad_y = c.pad_y < 0 ? c.pad : c.pad_y;
      if (ncnn::simd_max_level() >= 2) {
        EXPECT_TRUE(ncnn::depthwise3x3_fits(p, c.pad, c.pad, pad_y, pad_y));
      }
      lc.threads = 3;
    } else if (c.direct) {
      ncnn::ConvParams p;
      p.kernel_w = p.kernel_h = c.k;
      p.stride_w = p.stride_h = c.stride;
      p.num_output = c.outch;
      p.pad_left = p.pad_right = c.pad;
      p.pad_top = p.pad_bottom = pad_y;
      EXPECT_TRUE(c.k == 1 && (c.pad > 0 || pad_y > 0) ? ncnn::conv1x1_padded_fits(p, c.inch)
                  : c.k == 1                           ? ncnn::conv1x1_fits(p, c.inch)
                  : c.stride == 2
                      ? ncnn::conv3x3s2_fits(p, c.inch, true) && ncnn::conv3x3s2_pays(outw)
                      : ncnn::conv_narrow_fits(p) && ncnn::conv_narrow_pays(outw, c.outch) &&
                            (ncnn::conv_narrow_first(outw, c.inch, c.outch) ||
                             !ncnn::winograd_pays(p, c.inch, c.outch, outw, outh)));
      // Where the direct kernel goes ahead of Winograd, the portable kernels take Winograd.
      if (c.k == 3 && c.stride == 1 && ncnn::winograd_pays(p, c.inch, c.outch, outw, outh))
        lc.tol = relative_tol();
      lc.threads = 3;
    }
    runCase(lc);
  }
}

// Bilinear resizing against a direct loop in double, on random pictures: upsampling by 2 (the
// parsers'), by 3 and by 14, columns not a multiple of 16; halving (taps over two registers of
// source columns); shrinking by more (gathered taps); corners aligned; one source column; a
// source row shorter than a vector. Where the compiled loops and the sixteen-lane form both
// run (the AVX-512 machines), their results agree to the bit: the networks' outputs must not
// change with the kernels.
struct InterpCase {
  int w, h, c, outw, outh;
  bool align;
};

TEST(NcnnLayers, BilinearInterpMatchesDirectLoop) {
  const InterpCase cases[] = {
      {13, 7, 3, 26, 14, false},  {40, 9, 2, 120, 5, false}, {37, 2, 1, 518, 3, false},
      {64, 5, 2, 32, 3, false},   {100, 4, 2, 30, 4, false}, {9, 9, 2, 17, 33, true},
      {1, 3, 2, 16, 5, false},    {5, 6, 2, 35, 12, true},   {33, 31, 2, 33, 31, false},
      {256, 3, 1, 512, 6, false},
  };
  std::mt19937 rng(19);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (const InterpCase& c : cases) {
    std::vector<float> x(size_t(c.w) * c.h * c.c), y;
    for (float& v : x) v = u(rng);
    // Source position, its two taps and the second's weight along one axis.
    auto tap = [&](int o, int in, int out, int* i0, int* i1) {
      double f =
          c.align ? (out > 1 ? double(o) * (in - 1) / (out - 1) : 0.0) : (o + 0.5) * in / out - 0.5;
      f = std::max(f, 0.0);
      *i0 = int(std::floor(f));
      double a = f - *i0;
      if (*i0 >= in - 1) *i0 = in - 1, a = 0.0;
      *i1 = std::min(*i0 + 1, in - 1);
      return a;
    };
    for (int q = 0; q < c.c; q++)
      for (int oy = 0; oy < c.outh; oy++)
        for (int ox = 0; ox < c.outw; ox++) {
          int x0, x1, y0, y1;
          const double ax = tap(ox, c.w, c.outw, &x0, &x1), ay = tap(oy, c.h, c.outh, &y0, &y1);
          auto at = [&](int yy, int xx) { return double(x[(size_t(q) * c.h + yy) * c.w + xx]); };
          const double top = at(y0, x0) * (1 - ax) + at(y0, x1) * ax;
          const double bottom = at(y1, x0) * (1 - ax) + at(y1, x1) * ax;
          y.push_back(float(top * (1 - ay) + bottom * ay));
        }
    const std::string line = "Interp i 1 1 in0 out 0=2 3=" + std::to_string(c.outh) +
                             " 4=" + std::to_string(c.outw) + (c.align ? " 6=1" : "");
    SCOPED_TRACE(line + " on " + std::to_string(c.w) + "x" + std::to_string(c.h));
    LayerCase lc{"bilinear", {line}, {{{c.w, c.h, c.c}, x}}, {{c.outw, c.outh, c.c}, y}};
    lc.threads = 3;
    runCase(lc);
    // The compiled loops on three threads (a plane in bands of rows when it has fewer
    // channels): the bits of one thread.
    const std::vector<float> one = outputAtLevel(lc, 1), three = outputAtLevel(lc, 1, 3);
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(one.size(), three.size());
    EXPECT_EQ(std::memcmp(one.data(), three.data(), one.size() * sizeof(float)), 0);
    // (Without the compiled loops' AVX2 clone, under ThreadSanitizer, they sum unfused.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
    expectSameBitsAtTopLevels(lc);
#endif
  }
}

// Softmax across channels against a direct loop in double: more pixels than one block of the
// layer's, values far apart (large differences from each pixel's maximum), a NaN-free range.
TEST(NcnnLayers, ChannelSoftmaxMatchesDirectLoop) {
  const int w = 37, h = 61, c = 19;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-40.f, 40.f);
  std::vector<float> x(size_t(w) * h * c), y(x.size());
  for (float& v : x) v = u(rng);
  const size_t plane = size_t(w) * h;
  for (size_t i = 0; i < plane; i++) {
    double mx = -1e30, sum = 0;
    for (int q = 0; q < c; q++) mx = std::max(mx, double(x[plane * q + i]));
    for (int q = 0; q < c; q++) sum += std::exp(double(x[plane * q + i]) - mx);
    for (int q = 0; q < c; q++) y[plane * q + i] = float(std::exp(x[plane * q + i] - mx) / sum);
  }
  LayerCase lc{
      "softmax over channels", {"Softmax s 1 1 in0 out 0=0 1=1"}, {{{w, h, c}, x}}, {{w, h, c}, y}};
  lc.tol = 1e-6f;
  lc.threads = 3;
  runCase(lc);
}

// ---- transposed convolution against a direct loop ----

struct DeconvCase {
  int inch, outch, w, h, kw, kh, stride, pad, dilation, group;
  bool depthwise_layer;
  int activation = 1;  // as ConvCase's, 5 excepted
  int output_pad = 0;  // right and bottom
  int output_w = 0;    // and output_h: the output cut to this size, centred
  int stride_h = 0;    // when not stride
};

// The full result (every input pixel's kernel scattered at its stride), then cut by the
// padding or centred to the requested size ("lower" modes put the odd pixel first).
std::vector<float> referenceDeconv(const std::vector<float>& x, const std::vector<float>& wt,
                                   const std::vector<float>& b, const DeconvCase& c, int* outw,
                                   int* outh) {
  const int sy = c.stride_h ? c.stride_h : c.stride;
  const int fw = (c.w - 1) * c.stride + c.dilation * (c.kw - 1) + 1 + c.output_pad;
  const int fh = (c.h - 1) * sy + c.dilation * (c.kh - 1) + 1 + c.output_pad;
  const int icg = c.inch / c.group, ocg = c.outch / c.group;
  std::vector<double> full(size_t(c.outch) * fw * fh);
  for (int oc = 0; oc < c.outch; oc++) {
    double* f = full.data() + size_t(oc) * fw * fh;
    std::fill(f, f + size_t(fw) * fh, double(b[oc]));
    const int g = oc / ocg;
    for (int ic = 0; ic < icg; ic++)
      for (int iy = 0; iy < c.h; iy++)
        for (int ix = 0; ix < c.w; ix++) {
          const double v = x[(size_t(g * icg + ic) * c.h + iy) * c.w + ix];
          for (int ky = 0; ky < c.kh; ky++)
            for (int kx = 0; kx < c.kw; kx++)
              f[size_t(iy * sy + ky * c.dilation) * fw + ix * c.stride + kx * c.dilation] +=
                  v * wt[((size_t(oc) * icg + ic) * c.kh + ky) * c.kw + kx];
        }
  }
  int pl = c.pad, pt = c.pad, pr = c.pad, pb = c.pad;
  if (c.output_w > 0) {
    const int wcut = fw - c.output_w, hcut = fh - c.output_w;
    const bool lower = c.pad == -234;
    pl = lower ? wcut - wcut / 2 : wcut / 2;
    pr = wcut - pl;
    pt = lower ? hcut - hcut / 2 : hcut / 2;
    pb = hcut - pt;
  }
  *outw = fw - pl - pr;
  *outh = fh - pt - pb;
  std::vector<float> y;
  for (int oc = 0; oc < c.outch; oc++)
    for (int oy = 0; oy < *outh; oy++)
      for (int ox = 0; ox < *outw; ox++)
        y.push_back(activated(full[(size_t(oc) * fh + oy + pt) * fw + ox + pl], c.activation));
  return y;
}

TEST(NcnnLayers, DeconvolutionMatchesDirectLoop) {
  const DeconvCase cases[] = {
      // Through the product (8 or more inputs per group). Kernel equal to the stride, as the
      // face parser's: taps side by side, odd sizes, wider rows than a vector of pairs.
      {16, 8, 9, 7, 2, 2, 2, 0, 1, 1, false, 1},
      {32, 19, 37, 11, 2, 2, 2, 0, 1, 1, false, 0},
      // Overlapping taps: 4x4 stride 2 padded by 1 (the usual upsampler); 3x3 stride 1; 3x3
      // stride 2 with an output padding; dilated; a 3x1 kernel with stride 1 by 2.
      {12, 10, 13, 9, 4, 4, 2, 1, 1, 1, false, 2},
      {8, 5, 10, 8, 3, 3, 1, 1, 1, 1, false, 3},
      {9, 7, 11, 6, 3, 3, 2, 1, 1, 1, false, 4, 1},
      {8, 8, 7, 9, 3, 3, 2, 0, 2, 1, false, 0},
      {10, 6, 12, 5, 3, 1, 1, 1, 1, 1, false, 6, 0, 0, 2},
      // Stride wider than the kernel (columns and rows only the bias reaches); an odd padding
      // (pairs of taps at odd columns); a pointwise one.
      {8, 4, 6, 5, 2, 2, 3, 0, 1, 1, false, 2},
      {16, 5, 9, 4, 2, 1, 2, 0, 1, 1, false, 1, 0, 0, 3},
      {16, 6, 21, 7, 2, 2, 2, 1, 1, 1, false, 1},
      {24, 9, 8, 8, 1, 1, 1, 0, 1, 1, false, 0},
      // Output cut to a requested size, centred and with the odd pixel first.
      {8, 3, 9, 9, 3, 3, 2, 0, 1, 1, false, 0, 0, 16},
      {8, 3, 9, 9, 4, 4, 2, -234, 1, 1, false, 1, 0, 17},
      // Many products per input row: bands of a few output rows, each reading the input rows
      // its taps reach (shared with the next band).
      {8, 64, 300, 5, 4, 4, 2, 1, 1, 1, false, 0},
      {8, 64, 300, 6, 2, 2, 2, 0, 1, 1, false, 1},
      // Groups through the product, one per group.
      {16, 6, 11, 6, 2, 2, 2, 0, 1, 2, true, 1},
      // Few inputs per group, added straight in: grouped, depthwise with overlapping taps and
      // a hard swish, depthwise 2x2 stride 2, one input channel, and an odd padding.
      {6, 6, 9, 7, 3, 3, 2, 1, 1, 3, true, 3},
      {5, 5, 10, 6, 4, 4, 2, 1, 1, 5, true, 6},
      {4, 4, 19, 5, 2, 2, 2, 0, 1, 4, true, 1},
      {8, 4, 10, 3, 2, 2, 2, 0, 1, 2, true, 0},
      {1, 3, 13, 7, 3, 3, 2, 0, 1, 1, false, 2},
      {4, 4, 11, 3, 2, 2, 2, 1, 1, 4, true, 0},
      // 2x2 stride 2 over the whole output, its column taps interleaved in registers: rows of
      // blocks of 64 pixels and a last block of three, two and one vectors (part-filled), with
      // activations in registers and after the store (hard swish), outputs in groups of
      // four rows after the sixteens; groups of the layer; a row in several runs of pixels.
      {24, 22, 117, 5, 2, 2, 2, 0, 1, 1, false, 6},
      {16, 3, 81, 4, 2, 2, 2, 0, 1, 1, false, 4},
      {16, 5, 64, 3, 2, 2, 2, 0, 1, 1, false, 3},
      {32, 12, 70, 3, 2, 2, 2, 0, 1, 2, true, 2},
      {256, 4, 150, 2, 2, 2, 2, 0, 1, 1, false, 0},
      // 4x4 stride 2 padded by 1 by the output's phases: blocks of two vectors and a last one
      // or two part-filled, a hard swish after the store, a single input row (both its
      // neighbours past the edges), a row in several runs (each reading its neighbours' edge
      // columns), outputs not a multiple of four, groups.
      {24, 7, 45, 6, 4, 4, 2, 1, 1, 1, false, 6},
      {16, 4, 27, 1, 4, 4, 2, 1, 1, 1, false, 4},
      {256, 5, 70, 3, 4, 4, 2, 1, 1, 1, false, 1},
      {32, 10, 40, 4, 4, 4, 2, 1, 1, 2, true, 3},
      // 2x2 stride 2 over rows of whole vectors narrower than a run: several rows at once (an
      // odd count, the last band one row), blocks across their ends, a hard swish after.
      {256, 3, 32, 5, 2, 2, 2, 0, 1, 1, false, 6},
      {16, 9, 48, 7, 2, 2, 2, 0, 1, 1, false, 6},
  };
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (const DeconvCase& c : cases) {
    SCOPED_TRACE("inch " + std::to_string(c.inch) + " outch " + std::to_string(c.outch) +
                 " kernel " + std::to_string(c.kw) + "x" + std::to_string(c.kh) + " stride " +
                 std::to_string(c.stride) + " pad " + std::to_string(c.pad) + " group " +
                 std::to_string(c.group));
    std::vector<float> x(size_t(c.inch) * c.w * c.h),
        wt(size_t(c.outch) * (c.inch / c.group) * c.kw * c.kh), b(c.outch);
    for (float& v : x) v = u(rng);
    for (float& v : wt) v = u(rng);
    for (float& v : b) v = u(rng);
    int outw = 0, outh = 0;
    const std::vector<float> y = referenceDeconv(x, wt, b, c, &outw, &outh);
    std::string line = std::string(c.depthwise_layer ? "DeconvolutionDepthWise" : "Deconvolution") +
                       " d 1 1 in0 out 0=" + std::to_string(c.outch) +
                       " 1=" + std::to_string(c.kw) + " 11=" + std::to_string(c.kh) +
                       " 2=" + std::to_string(c.dilation) + " 3=" + std::to_string(c.stride) +
                       " 4=" + std::to_string(c.pad) + " 5=1 6=" + std::to_string(wt.size()) +
                       activationKeys(c.activation);
    if (c.stride_h) line += " 13=" + std::to_string(c.stride_h);
    if (c.depthwise_layer) line += " 7=" + std::to_string(c.group);
    if (c.output_pad) line += " 18=" + std::to_string(c.output_pad);
    if (c.output_w) line += " 20=" + std::to_string(c.output_w);
    LayerCase lc{"deconv", {line}, {{{c.w, c.h, c.inch}, x}}, {{outw, outh, c.outch}, y}};
    lc.weights.f32(wt).raw(b);
    lc.tol = 1e-4f;
    lc.threads = 3;
    runCase(lc);
  }
}

// ---- a 3x3 stride-2 convolution and the max pooling after it, as the first layers run ----

struct PooledConvCase {
  int inch, outch, w, h, pad, activation;  // the convolution, as ConvCase's
  int pk, ppad, pad_mode;                  // the pooling: window, pads, padding mode (0 or 1)
};

TEST(NcnnLayers, ConvolutionThenMaxPoolingMatchesDirectLoop) {
  const PooledConvCase cases[] = {
      {3, 64, 37, 29, 1, 1, 3, 0, 0},    // the classifier's: a tail to fit ("full")
      {3, 24, 45, 41, 1, 1, 3, 1, 1},    // the detector's: padded, output rounded down
      {3, 16, 70, 9, 1, 2, 2, 0, 0},     // 2x2 windows, ragged rows of 35
      {4, 21, 66, 40, 0, 6, 3, 1, 0},    // 16 + 5 outputs, activation after the stores
      {3, 64, 200, 230, 1, 1, 3, 0, 0},  // the rows prefetched run past the input's end
      {3, 16, 40, 10, 1, 0, 3, 2, 1},    // windows wholly in the padding
      {2, 8, 16, 12, 1, 1, 3, 0, 0},     // 8 columns: two output rows to a vector
      {3, 8, 5, 5, 1, 3, 3, 1, 1},       // rows too short for the direct kernel
      {3, 24, 161, 321, 1, 1, 3, 1, 1},  // 16 + 8 outputs; 41 pooled columns, the last vector short
      {3, 32, 99, 65, 1, 0, 2, 0, 0},    // 2x2 windows, no activation
  };
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (const PooledConvCase& pc : cases) {
    ConvCase c{pc.inch, pc.outch, pc.w, pc.h, 3, 2, pc.pad, 1, 1, false};
    c.activation = pc.activation;
    std::vector<float> x(size_t(c.inch) * c.w * c.h), wt(size_t(c.outch) * c.inch * 9), b(c.outch);
    for (float& v : x) v = u(rng);
    for (float& v : wt) v = u(rng);
    for (float& v : b) v = u(rng);
    const int cw = (c.w + 2 * c.pad - 3) / 2 + 1, ch = (c.h + 2 * c.pad - 3) / 2 + 1;
    const std::vector<float> conv = referenceConv(x, wt, b, c, cw, ch);
    // The pooling's pads: "full" adds a tail so the last window fits.
    int pr = pc.ppad, pb = pc.ppad;
    if (pc.pad_mode == 0) {
      if ((cw + 2 * pc.ppad - pc.pk) % 2) pr++;
      if ((ch + 2 * pc.ppad - pc.pk) % 2) pb++;
    }
    const int pw = (cw + pc.ppad + pr - pc.pk) / 2 + 1, ph = (ch + pc.ppad + pb - pc.pk) / 2 + 1;
    std::vector<float> y;
    for (int q = 0; q < c.outch; q++)
      for (int oy = 0; oy < ph; oy++)
        for (int ox = 0; ox < pw; ox++) {
          float m = -FLT_MAX;
          for (int ky = 0; ky < pc.pk; ky++)
            for (int kx = 0; kx < pc.pk; kx++) {
              const int iy = 2 * oy - pc.ppad + ky, ix = 2 * ox - pc.ppad + kx;
              if (iy >= 0 && iy < ch && ix >= 0 && ix < cw)
                m = std::max(m, conv[(size_t(q) * ch + iy) * cw + ix]);
            }
          y.push_back(m);
        }
    const std::vector<std::string> layers = {
        "Convolution c 1 1 in0 mid 0=" + std::to_string(c.outch) +
            " 1=3 3=2 4=" + std::to_string(c.pad) + " 5=1 6=" + std::to_string(wt.size()) +
            activationKeys(c.activation),
        "Pooling p 1 1 mid out 0=0 1=" + std::to_string(pc.pk) +
            " 2=2 3=" + std::to_string(pc.ppad) + " 5=" + std::to_string(pc.pad_mode)};
    SCOPED_TRACE(layers[0] + " | " + layers[1] + " on " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    LayerCase lc{
        "convolution then pooling", layers, {{{c.w, c.h, c.inch}, x}}, {{pw, ph, c.outch}, y}};
    lc.weights.f32(wt).raw(b);
    lc.tol = 1e-4f;
    lc.threads = 3;
    runCase(lc);

    // The convolution's output asked for as well: first (then the pooling reads it), or with
    // every blob kept and the pooled output first.
    TempDir dir;
    const std::string param = dir.write("net.param", paramText(withInputs(lc)));
    const std::string bin = dir.write("net.bin", lc.weights.bytes);
    ncnn::Net net;
    ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
    for (const bool light : {true, false}) {
      SCOPED_TRACE(light ? "convolution's output first" : "light mode off, pooled output first");
      ncnn::Extractor ex = net.create_extractor();
      ex.set_light_mode(light);
      ASSERT_EQ(ex.input("in0", makeMat({c.w, c.h, c.inch}, x)), 0);
      ncnn::Mat mid, out;
      ASSERT_EQ(light ? ex.extract("mid", mid) : ex.extract("out", out), 0);
      ASSERT_EQ(light ? ex.extract("out", out) : ex.extract("mid", mid), 0);
      EXPECT_EQ(shapeOf(mid), (std::vector<int>{cw, ch, c.outch}));
      EXPECT_EQ(shapeOf(out), (std::vector<int>{pw, ph, c.outch}));
      const std::vector<float> got_mid = valuesOf(mid), got_out = valuesOf(out);
      ASSERT_EQ(got_mid.size(), conv.size());
      ASSERT_EQ(got_out.size(), y.size());
      for (size_t i = 0; i < conv.size(); i++) EXPECT_NEAR(got_mid[i], conv[i], 1e-4f) << i;
      for (size_t i = 0; i < y.size(); i++) EXPECT_NEAR(got_out[i], y[i], 1e-4f) << i;
    }
  }
}

// Max pooling at stride 2 skips NaN inputs as std::max(max, value) does (a window of NaN alone
// gives -FLT_MAX), among values far apart.
TEST(NcnnLayers, StrideTwoMaxPoolingSkipsNaNAsTheLoopDoes) {
  const int w = 37, h = 5, c = 2;
  std::vector<float> x(size_t(w) * h * c);
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (float& v : x) v = u(rng);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i < x.size(); i += 7) x[i] = nan;
  for (size_t i = 3; i < x.size(); i += 11) x[i] = -1e30f;
  x[40] = 1e30f;
  for (int k : {2, 3}) {
    const int outw = (w + 2 - k) / 2 + 1, outh = (h + 2 - k) / 2 + 1;
    std::vector<float> y;
    for (int q = 0; q < c; q++)
      for (int oy = 0; oy < outh; oy++)
        for (int ox = 0; ox < outw; ox++) {
          float m = -FLT_MAX;
          for (int ky = 0; ky < k; ky++)
            for (int kx = 0; kx < k; kx++) {
              const int iy = oy * 2 - 1 + ky, ix = ox * 2 - 1 + kx;
              if (iy >= 0 && iy < h && ix >= 0 && ix < w)
                m = std::max(m, x[(size_t(q) * h + iy) * w + ix]);
            }
          y.push_back(m);
        }
    const std::string line = "Pooling p 1 1 in0 out 0=0 1=" + std::to_string(k) + " 2=2 3=1 5=1";
    SCOPED_TRACE(line);
    runCase({"pooling over NaN", {line}, {{{w, h, c}, x}}, {{outw, outh, c}, y}});
  }
}

// ---- Winograd's transformed weights, packed the first time a forward takes them ----

// One Winograd convolution (inch -> outch over size x size, padded to its size) of random
// weights, loaded into a fresh net, with its input and the double loop's output.
struct WinogradNet {
  ConvCase c;
  std::vector<float> x, expected;
  float tol = 0.f;
  TempDir dir;
  ncnn::Net net;

  WinogradNet(int inch, int outch, int size)
      : c{inch, outch, size, size, 3, 1, 1, 1, 1, false, 0.f, 1, true} {
    std::mt19937 rng(unsigned(inch * 1000 + size));
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    x.resize(size_t(inch) * size * size);
    std::vector<float> wt(size_t(outch) * inch * 9), b(outch);
    for (float& v : x) v = u(rng);
    for (float& v : wt) v = u(rng);
    for (float& v : b) v = u(rng);
    expected = referenceConv(x, wt, b, c, size, size);
    float peak = 0.f;
    for (float v : expected) peak = std::max(peak, std::abs(v));
    tol = 1e-4f * (1.f + peak);
    Weights weights;
    weights.f32(wt).raw(b);
    const std::string line = "Convolution c 1 1 in0 out 0=" + std::to_string(outch) +
                             " 1=3 4=1 5=1 9=1 6=" + std::to_string(wt.size());
    const std::string param = dir.write("net.param", paramText({"Input input0 0 1 in0", line}));
    const std::string bin = dir.write("net.bin", weights.bytes);
    EXPECT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
    EXPECT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
  }

  // One inference on a fresh extractor of its own, on one thread.
  std::vector<float> run() {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ncnn::Mat out;
    if (ex.input("in0", makeMat({c.w, c.h, c.inch}, x)) != 0 || ex.extract("out", out) != 0)
      return {};
    return valuesOf(out);
  }

  void expectMatches(const std::vector<float>& got) const {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
      ASSERT_NEAR(got[i], expected[i], tol) << "element " << i;
  }
};

// Bytes of each form of the transformed weights: 36 positions of [outch][inch], the outputs
// padded to blocks of 4 (GEMM), 8 (pointwise) and 16 (grouped).
size_t winogradFormBytes(int form, int inch, int outch) {
  const int block = form == ncnn::WinogradWeights::kGemm        ? 4
                    : form == ncnn::WinogradWeights::kPointwise ? 8
                                                                : 16;
  return sizeof(float) * 36 * size_t(inch) * size_t((outch + block - 1) / block * block);
}

// Three extractors run a fresh net's Winograd layer at once, so that every thread's first
// forward races to pack the form it takes: each result against the double loop, and only that
// form held afterwards (20 outputs: each form a different size). Then another SIMD level on the
// same net packs its own form on first use, and the net's end frees them all.
TEST(NcnnLayers, WinogradPacksOnlyTheFormsRun) {
  struct Run {
    int level, size, form;
  };
  const int top = std::max(1, ncnn::simd_max_level());
  std::vector<Run> runs = {{0, 16, ncnn::WinogradWeights::kGemm}};
  if (top >= 1) runs.push_back({1, 16, ncnn::WinogradWeights::kGemm});
  if (top >= 2) {
    // Under 1024 tiles by groups of 16 outputs; from 1024 tiles by the pointwise kernel.
    runs.push_back({2, 16, ncnn::WinogradWeights::kGrouped});
    runs.push_back({2, 128, ncnn::WinogradWeights::kPointwise});
  }
  const int inch = 16, outch = 20;
  for (const Run& r : runs) {
    SCOPED_TRACE("SIMD level " + std::to_string(r.level) + ", " + std::to_string(r.size) + "x" +
                 std::to_string(r.size));
    ncnn::ConvParams p;
    p.kernel_w = p.kernel_h = 3;
    ASSERT_TRUE(ncnn::winograd_pays(p, inch, outch, r.size, r.size));
    ASSERT_FALSE(ncnn::conv_narrow_first(r.size, inch, outch));
    const size_t before = ncnn::winograd_bytes_held();
    {
      WinogradNet wn(inch, outch, r.size);
      EXPECT_EQ(ncnn::winograd_bytes_held(), before) << "packed at load";
      ncnn::set_simd_level(r.level);
      std::vector<std::vector<float>> got(3);
      std::vector<std::thread> threads;
      for (auto& g : got) threads.emplace_back([&wn, &g] { g = wn.run(); });
      for (std::thread& t : threads) t.join();
      for (const auto& g : got) wn.expectMatches(g);
      EXPECT_EQ(ncnn::winograd_bytes_held() - before, winogradFormBytes(r.form, inch, outch));

      // The portable kernels on the same net take the GEMM's form, packed now if not yet.
      ncnn::set_simd_level(0);
      wn.expectMatches(wn.run());
      const size_t both = winogradFormBytes(r.form, inch, outch) +
                          (r.form == ncnn::WinogradWeights::kGemm
                               ? 0
                               : winogradFormBytes(ncnn::WinogradWeights::kGemm, inch, outch));
      EXPECT_EQ(ncnn::winograd_bytes_held() - before, both);
    }
    EXPECT_EQ(ncnn::winograd_bytes_held(), before) << "held past the net's end";
  }
  ncnn::set_simd_enabled(true);
}

// Each form packed by itself and reported as packed; the first from the raw weights, the others
// from the first one's values (the raw weights are dropped), whichever comes first: every
// layout holds the transformed weights G g G^T of the double loop.
TEST(NcnnLayers, WinogradFormsPackedOneAtATime) {
  using W = ncnn::WinogradWeights;
  const int inch = 9, outch = 29;  // groups of 16 and 8 outputs, and a last one of 5 (pointwise)
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  std::vector<float> wt(size_t(outch) * inch * 9);
  for (float& v : wt) v = u(rng);
  const double G[6][3] = {{1.0 / 4, 0, 0},
                          {-1.0 / 6, -1.0 / 6, -1.0 / 6},
                          {-1.0 / 6, 1.0 / 6, -1.0 / 6},
                          {1.0 / 24, 1.0 / 12, 1.0 / 6},
                          {1.0 / 24, -1.0 / 12, 1.0 / 6},
                          {0, 0, 1}};
  size_t total = 0;
  for (int form : {1, 2, 4}) total += winogradFormBytes(form, inch, outch);
  for (const std::vector<int>& order :
       std::vector<std::vector<int>>{{W::kGemm, W::kPointwise, W::kGrouped},
                                     {W::kPointwise, W::kGrouped, W::kGemm},
                                     {W::kGrouped, W::kGemm, W::kPointwise}}) {
    SCOPED_TRACE("first form " + std::to_string(order[0]));
    W w;
    w.assign(wt.data(), outch, inch);
    EXPECT_EQ(w.forms(), 0);
    EXPECT_EQ(w.bytes(), 0u);
    int held = 0;
    for (int form : order) {
      if (form == W::kGemm) w.gemm();
      if (form == W::kPointwise) w.pointwise();
      if (form == W::kGrouped) w.grouped();
      held |= form;
      EXPECT_EQ(w.forms(), held);
    }
    EXPECT_EQ(w.bytes(), total);
    // A second request packs nothing again.
    const std::vector<ncnn::PackedA>* g = &w.gemm();
    EXPECT_EQ(&w.gemm(), g);
    EXPECT_EQ(w.bytes(), total);
    if (order[0] == W::kGemm) {
      // Weights assigned again drop the forms packed from the old ones.
      const size_t held_before = ncnn::winograd_bytes_held();
      std::vector<float> other(wt.size(), 0.5f);
      w.assign(other.data(), outch, inch);
      EXPECT_EQ(w.forms(), 0);
      EXPECT_EQ(ncnn::winograd_bytes_held(), held_before - total);
      EXPECT_EQ(w.grouped()[0], float(0.5 * 0.25 * 0.25));
      w.assign(wt.data(), outch, inch);
      w.gemm(), w.pointwise(), w.grouped();
    }
    const std::vector<float>& f = w.grouped();
    const std::vector<ncnn::DirectWeights>& z = w.pointwise();
    ASSERT_EQ(z.size(), 36u);
    ASSERT_EQ(g->size(), 36u);
    for (int oc = 0; oc < outch; oc++)
      for (int ic = 0; ic < inch; ic++) {
        const float* k = wt.data() + (size_t(oc) * inch + ic) * 9;
        for (int q = 0; q < 36; q++) {
          double want = 0;
          for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) want += G[q / 6][a] * k[3 * a + b] * G[q % 6][b];
          const float in_groups = f[((size_t(oc / 16) * 36 + q) * inch + ic) * 16 + oc % 16];
          const float in_gemm = (*g)[q].data[(size_t(oc / 4) * inch + ic) * 4 + oc % 4];
          // Pointwise: groups of 16 outputs while 16 are left, then of 8.
          const int o0 = oc < 16 ? 0 : oc < 24 ? 16 : 24, lanes = oc < 16 ? 16 : 8;
          const float in_pointwise = z[q].data[size_t(o0) * inch + size_t(ic) * lanes + oc - o0];
          ASSERT_NEAR(in_gemm, want, 1e-6 * (1 + std::abs(want))) << q << " " << oc << " " << ic;
          ASSERT_EQ(in_groups, in_gemm) << q << " " << oc << " " << ic;
          ASSERT_EQ(in_pointwise, in_gemm) << q << " " << oc << " " << ic;
        }
      }
  }
}

// ---- element-wise layers against their per-element forms, bit for bit ----

// The per-element forms of the element-wise layers and activations, as they were written before
// their loops were vectorised; the layers must give exactly these, NaN, -0 and infinities too.
struct ElementwiseCase {
  const char* name;
  std::string layer;                      // reading in0, writing out
  std::function<float(float, int)> form;  // of an element and its channel
  Weights weights;
  bool level0_only = false;  // the AVX2 and AVX-512 kernels round their own way
};

float hardSwishFused(float x, float a, float b) {
  const float v = x * a + b;
  return v <= 0.f ? 0.f : (v >= 1.f ? x : x * v);
}

std::vector<ElementwiseCase> elementwiseCases() {
  const float kPrelu[] = {0.25f, -0.5f, 0.f};
  std::vector<ElementwiseCase> v = {
      {"ReLU", "ReLU r 1 1 in0 out", [](float x, int) { return std::max(x, 0.f); }},
      {"leaky ReLU", "ReLU r 1 1 in0 out 0=0.1",
       [](float x, int) { return x < 0.f ? x * 0.1f : x; }},
      {"ReLU, negative slope", "ReLU r 1 1 in0 out 0=-0.5",
       [](float x, int) { return x < 0.f ? x * -0.5f : x; }},
      {"PReLU per channel", "PReLU p 1 1 in0 out 0=3",
       [kPrelu](float x, int q) { return x < 0.f ? x * kPrelu[q] : x; }},
      {"PReLU, one slope", "PReLU p 1 1 in0 out 0=1",
       [](float x, int) { return x < 0.f ? x * 0.f : x; }},
      {"Clip", "Clip c 1 1 in0 out 0=-2.5 1=6.0",
       [](float x, int) { return std::min(std::max(x, -2.5f), 6.f); }},
      {"Clip, no bounds", "Clip c 1 1 in0 out",
       [](float x, int) { return std::min(std::max(x, -FLT_MAX), FLT_MAX); }},
      {"HardSigmoid", "HardSigmoid h 1 1 in0 out 0=0.2 1=0.5",
       [](float x, int) { return std::min(std::max(x * 0.2f + 0.5f, 0.f), 1.f); }},
      {"HardSwish", "HardSwish h 1 1 in0 out 0=0.1666667 1=0.5",
       [](float x, int) { return x * std::min(std::max(x * 0.1666667f + 0.5f, 0.f), 1.f); }},
      {"Sigmoid",
       "Sigmoid s 1 1 in0 out",
       [](float x, int) { return 1.f / (1.f + ncnn::fast_exp(-x)); },
       {},
       true},
      {"Swish",
       "Swish s 1 1 in0 out",
       [](float x, int) { return x / (1.f + ncnn::fast_exp(-x)); },
       {},
       true},
  };
  v[3].weights.raw({kPrelu[0], kPrelu[1], kPrelu[2]});
  v[4].weights.raw({0.f});
  const std::pair<int, float (*)(float)> unary[] = {
      {0, [](float x) { return std::fabs(x); }},
      {1, [](float x) { return -x; }},
      {2, [](float x) { return std::floor(x); }},
      {3, [](float x) { return std::ceil(x); }},
      {4, [](float x) { return x * x; }},
      {5, [](float x) { return std::sqrt(x); }},
      {6, [](float x) { return 1.f / std::sqrt(x); }},
      {15, [](float x) { return 1.f / x; }},
      {18, [](float x) { return std::nearbyint(x); }},
      {19, [](float x) { return std::trunc(x); }},
  };
  for (const auto& [op, f] : unary)
    v.push_back({"UnaryOp", "UnaryOp u 1 1 in0 out 0=" + std::to_string(op),
                 [f = f](float x, int) { return f(x); }});
  return v;
}

// Values where a branch-free form could part from the per-element one: NaN of both signs,
// signed zeros, infinities, subnormals, the largest floats, halves (rounding ties), values on
// both sides of 2^23 (where floats stop having fractions) and of the clamps of the exponential;
// then random values of several sizes.
std::vector<float> specialValues(size_t n) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v = {nan,         -nan,        0.f,         -0.f,       inf,       -inf,
                          1e-40f,      -1e-40f,     FLT_MAX,     -FLT_MAX,   FLT_MIN,   -FLT_MIN,
                          0.5f,        -0.5f,       1.5f,        -1.5f,      2.5f,      -2.5f,
                          0.3f,        -0.3f,       0.7f,        -0.7f,      1.f,       -1.f,
                          8388607.5f,  -8388607.5f, 8388608.f,   -8388608.f, 8388609.f, -8388609.f,
                          4194303.5f,  -4194304.5f, 16777215.f,  1e10f,      -1e10f,    88.7f,
                          -88.7f,      100.f,       -100.f,      87.5f,      -87.5f,    2.4999998f,
                          -2.4999998f, 0.49999997f, -0.49999997f};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (size_t i = 0; v.size() < n; i++)
    v.push_back(u(rng) * (i % 3 == 0 ? 10.f : i % 3 ? 3e3f : 1.f));
  v.resize(n);
  return v;
}

bool sameFloat(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NcnnLayers, ElementwiseLayersGiveThePerElementFormBitForBit) {
  // Planes of 3, 37 and 71 floats (three channels): only a scalar tail, and whole vectors of 4,
  // 8 and 16 lanes with tails after them; every special value in every lane position.
  for (const ElementwiseCase& c : elementwiseCases()) {
    for (const std::vector<int>& shape : {std::vector<int>{3, 1, 3}, {37, 1, 3}, {71, 1, 3}}) {
      SCOPED_TRACE(std::string(c.name) + ": " + c.layer + ", planes of " +
                   std::to_string(shape[0]));
      const size_t plane = size_t(shape[0]);
      const std::vector<float> x = specialValues(plane * 3);
      TempDir dir;
      const std::string param = dir.write("net.param", paramText({"Input input 0 1 in0", c.layer}));
      const std::string bin = dir.write("net.bin", c.weights.bytes);
      ncnn::Net net;
      ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
      ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
      const int levels = c.level0_only ? 0 : std::max(1, ncnn::simd_max_level());
      for (int level = 0; level <= levels; level++) {
        for (int shift = 0; shift < (plane > 3 ? 8 : 1); shift++) {
          // Each value in each lane: the values rotated by shift places.
          std::vector<float> in(x.size());
          for (size_t i = 0; i < x.size(); i++) in[i] = x[(i + shift) % x.size()];
          ncnn::set_simd_level(level);
          ncnn::Extractor ex = net.create_extractor();
          ex.set_num_threads(1);
          ASSERT_EQ(ex.input("in0", makeMat(shape, in)), 0);
          ncnn::Mat out;
          ASSERT_EQ(ex.extract("out", out), 0);
          const std::vector<float> got = valuesOf(out);
          ASSERT_EQ(got.size(), in.size());
          for (size_t i = 0; i < in.size(); i++) {
            const float want = c.form(in[i], int(i / plane));
            EXPECT_TRUE(sameFloat(got[i], want))
                << "level " << level << ", element " << i << ": f(" << in[i] << ") gave " << got[i]
                << ", not " << want;
          }
        }
      }
      ncnn::set_simd_enabled(true);
    }
  }
}

// The activations a convolution or an inner product applies to its stored outputs: the same
// forms over rows of every length up to 40 (vectors of 4 and 8 lanes and their tails).
TEST(NcnnLayers, FusedActivationsGiveThePerElementFormBitForBit) {
  struct Case {
    int type;
    std::vector<float> params;
    std::function<float(float)> form;
  };
  const Case cases[] = {
      {1, {}, [](float x) { return std::max(x, 0.f); }},
      {2, {0.1f}, [](float x) { return x < 0.f ? x * 0.1f : x; }},
      {2, {-2.f}, [](float x) { return x < 0.f ? x * -2.f : x; }},
      {3, {-1.f, 0.5f}, [](float x) { return std::min(std::max(x, -1.f), 0.5f); }},
      {6, {0.2f, 0.5f}, [](float x) { return hardSwishFused(x, 0.2f, 0.5f); }},
      {6, {-0.2f, 0.5f}, [](float x) { return hardSwishFused(x, -0.2f, 0.5f); }},
  };
  const std::vector<float> x = specialValues(400);
  for (const Case& c : cases) {
    ncnn::Mat params(int(c.params.size()));
    for (size_t i = 0; i < c.params.size(); i++) params[int(i)] = c.params[i];
    ncnn::Activation act;
    ASSERT_TRUE(act.load(c.type, c.params.empty() ? ncnn::Mat() : params));
    for (size_t n = 0; n <= 40; n++) {
      SCOPED_TRACE("activation " + std::to_string(c.type) + ", rows of " + std::to_string(n));
      for (size_t at = 0; at + n <= x.size(); at += std::max<size_t>(n, 1)) {
        std::vector<float> row(x.begin() + at, x.begin() + at + n);
        act.apply(row.data(), n);
        for (size_t i = 0; i < n; i++)
          ASSERT_TRUE(sameFloat(row[i], c.form(x[at + i])))
              << "f(" << x[at + i] << ") gave " << row[i] << ", not " << c.form(x[at + i]);
      }
    }
  }
}

// How many units in the last place (ulp) got is from want (a float's value held in double),
// less an error allowed however small the value; one ulp is that of the float nearest want,
// subnormals having the smallest one; off by far where want is infinite and got is not.
double ulpsOff(float got, double want, double floor = 0) {
  if (std::isinf(want)) return double(got) == want ? 0 : 1e9;
  const double ulp = std::max(std::ldexp(1.0, std::ilogb(std::max(std::fabs(want), 1e-300)) - 23),
                              std::ldexp(1.0, -149));
  return std::max(0.0, std::fabs(double(got) - want) - floor) / ulp;
}

// The exponential layers' own forms against the C library's in double: within a few units in the
// last place (ulp) of the exact value, NaN for NaN, and the limits at the ends of the range.
TEST(NcnnLayers, ExponentialFormsStayWithinAFewUlp) {
  struct Case {
    const char* name;
    std::string layer;  // empty: the mish a convolution applies (activation 5)
    std::function<double(double)> exact;
    double ulps;
    double floor = 0;  // an error allowed however small the value (mish's subnormal products)
  };
  const Case cases[] = {
      {"TanH", "TanH t 1 1 in0 out", [](double x) { return std::tanh(x); }, 2},
      {"UnaryOp tanh", "UnaryOp u 1 1 in0 out 0=16", [](double x) { return std::tanh(x); }, 2},
      {"UnaryOp exp", "UnaryOp u 1 1 in0 out 0=7", [](double x) { return std::exp(x); }, 2},
      {"mish", "", [](double x) { return x * std::tanh(std::log1p(std::exp(x))); }, 4,
       std::ldexp(1.0, -140)},
  };
  // Every value at each lane place: a sweep of [-30, 30], magnitudes from 1e-30 to 1e4 of both
  // signs, the ends of the exponential's range.
  std::vector<float> x = {0.f,    -0.f,    0.49999997f, 0.5f,    -0.5f, 0.50000006f, 88.72f,
                          88.73f, -87.33f, -103.9f,     -104.5f, 20.f,  19.99f,      -20.f};
  for (int i = -3000; i <= 3000; i++) x.push_back(i * 0.01f);
  for (float m = 1e-30f; m < 1e4f; m *= 1.37f) {
    x.push_back(m);
    x.push_back(-m);
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values through the layer, or through the activation.
    auto run = [&c](std::vector<float> v) {
      if (c.layer.empty()) {
        ncnn::Activation act;
        if (act.load(5, ncnn::Mat())) act.apply(v.data(), v.size());
        return v;
      }
      TempDir dir;
      const std::string param = dir.write("net.param", paramText({"Input input 0 1 in0", c.layer}));
      const std::string bin = dir.write("net.bin", std::vector<unsigned char>());
      ncnn::Net net;
      ncnn::Mat out;
      if (net.load_param(param.c_str()) == 0 && net.load_model(bin.c_str()) == 0) {
        ncnn::Extractor ex = net.create_extractor();
        if (ex.input("in0", makeMat({int(v.size())}, v)) == 0) ex.extract("out", out);
      }
      return valuesOf(out);
    };
    const std::vector<float> got = run(x);
    ASSERT_EQ(got.size(), x.size());
    double worst = 0;
    for (size_t i = 0; i < x.size(); i++) {
      // The exact value rounded to float: infinite above the range, subnormal below it.
      const double want = double(float(c.exact(x[i])));
      const double err = ulpsOff(got[i], want, c.floor);
      worst = std::max(worst, err);
      EXPECT_LE(err, c.ulps) << "f(" << x[i] << ") gave " << got[i] << ", not " << want;
      if (want == 0) {
        EXPECT_EQ(std::signbit(got[i]), std::signbit(want)) << "f(" << x[i] << ")";
      }
    }
    RecordProperty(std::string(c.name) + " worst ulps", std::to_string(worst));
    const std::vector<float> ends = run({nan, inf, -inf, 1e30f, -1e30f});
    std::vector<float> want = {nan, inf, 0, inf, 0};            // exp
    if (c.layer.empty()) want = {nan, inf, -0.f, 1e30f, -0.f};  // the library's form: NaN at -inf
    if (c.exact(1) == std::tanh(1.0)) want = {nan, 1, -1, 1, -1};
    ASSERT_EQ(ends.size(), want.size());
    for (size_t i = 0; i < ends.size(); i++)
      EXPECT_TRUE(sameFloat(ends[i], want[i])) << "end " << i << " gave " << ends[i];
  }
}

// The logarithms, trigonometry, powers and arc tangents (the C library's vector forms): within
// four ulp of the exact value where that is finite, the C library's one-float answer for
// zeros, infinities, NaN, subnormals and arguments outside the domain, and the same bits for a
// value wherever it stands in a row (in a whole vector or in the tail, with any neighbours),
// at every kernel level. A power's base and exponent, an arc tangent's two arguments come
// from one blob and a scalar, or from two blobs.
TEST(NcnnLayers, LibraryFormsStayWithinAFewUlpWhereverAValueStands) {
  struct Case {
    const char* name;
    std::string layer;  // in0 (and in1 when two) to out
    int inputs;
    std::function<double(double, double)> exact;  // of the element and the other operand
    float scalar = 0;                             // the layer's scalar, when one input
  };
  const Case cases[] = {
      {"log", "UnaryOp u 1 1 in0 out 0=8", 1, [](double x, double) { return std::log(x); }},
      {"sin", "UnaryOp u 1 1 in0 out 0=9", 1, [](double x, double) { return std::sin(x); }},
      {"cos", "UnaryOp u 1 1 in0 out 0=10", 1, [](double x, double) { return std::cos(x); }},
      {"tan", "UnaryOp u 1 1 in0 out 0=11", 1, [](double x, double) { return std::tan(x); }},
      {"asin", "UnaryOp u 1 1 in0 out 0=12", 1, [](double x, double) { return std::asin(x); }},
      {"acos", "UnaryOp u 1 1 in0 out 0=13", 1, [](double x, double) { return std::acos(x); }},
      {"atan", "UnaryOp u 1 1 in0 out 0=14", 1, [](double x, double) { return std::atan(x); }},
      {"log10", "UnaryOp u 1 1 in0 out 0=17", 1, [](double x, double) { return std::log10(x); }},
      {"pow, scalar exponent", "BinaryOp b 1 1 in0 out 0=6 1=1 2=1.5", 1,
       [](double x, double) { return std::pow(x, 1.5); }, 1.5f},
      {"pow, integer exponent", "BinaryOp b 1 1 in0 out 0=6 1=1 2=3.0", 1,
       [](double x, double) { return std::pow(x, 3.0); }, 3.f},
      {"pow, scalar base", "BinaryOp b 1 1 in0 out 0=9 1=1 2=1.5", 1,
       [](double x, double) { return std::pow(1.5, x); }, 1.5f},
      {"atan2, scalar", "BinaryOp b 1 1 in0 out 0=10 1=1 2=-0.75", 1,
       [](double x, double) { return std::atan2(x, -0.75); }, -0.75f},
      {"atan2 reversed, scalar", "BinaryOp b 1 1 in0 out 0=11 1=1 2=2.0", 1,
       [](double x, double) { return std::atan2(2.0, x); }, 2.f},
      {"pow of two blobs", "BinaryOp b 2 1 in0 in1 out 0=6", 2,
       [](double x, double y) { return std::pow(x, y); }},
      {"pow reversed, two blobs", "BinaryOp b 2 1 in0 in1 out 0=9", 2,
       [](double x, double y) { return std::pow(y, x); }},
      {"atan2 of two blobs", "BinaryOp b 2 1 in0 in1 out 0=10", 2,
       [](double x, double y) { return std::atan2(x, y); }},
  };
  // The special values and a spread of sizes, then asin's and acos's domain and its edges; the
  // second operand, for two blobs, the same values in another order.
  std::vector<float> x = specialValues(600);
  for (float v : {1.f, -1.f, 1.0000001f, -1.0000001f, 0.99999994f, 2.f, 3.f, -2.f, -3.f})
    x.push_back(v);
  for (int i = -100; i <= 100; i++) x.push_back(i * 0.0099f);
  x.resize(x.size() / 8 * 8 + 5);  // a tail after the vectors of four and eight lanes
  std::vector<float> y(x.rbegin(), x.rend());
  for (size_t i = 0; i < y.size(); i += 3) y[i] = std::round(y[i] * 0.25f);  // integer powers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> lines = {"Input input0 0 1 in0"};
    if (c.inputs == 2) lines.push_back("Input input1 0 1 in1");
    lines.push_back(c.layer);
    const std::string param = dir.write("net.param", paramText(lines));
    const std::string bin = dir.write("net.bin", std::vector<unsigned char>());
    ncnn::Net net;
    ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
    // The output for the inputs rotated by shift places, put back in the inputs' order.
    auto run = [&](int level, size_t shift) {
      std::vector<float> a(x.size()), b(y.size());
      for (size_t i = 0; i < x.size(); i++) {
        a[(i + shift) % x.size()] = x[i];
        b[(i + shift) % y.size()] = y[i];
      }
      ncnn::set_simd_level(level);
      ncnn::Extractor ex = net.create_extractor();
      ex.set_num_threads(1);
      ncnn::Mat out;
      if (ex.input("in0", makeMat({int(a.size())}, a)) != 0) return std::vector<float>();
      if (c.inputs == 2 && ex.input("in1", makeMat({int(b.size())}, b)) != 0)
        return std::vector<float>();
      if (ex.extract("out", out) != 0) return std::vector<float>();
      const std::vector<float> got = valuesOf(out);
      std::vector<float> back(got.size());
      for (size_t i = 0; i < got.size() && i < x.size(); i++) back[i] = got[(i + shift) % x.size()];
      return back;
    };
    const std::vector<float> got = run(0, 0);
    ASSERT_EQ(got.size(), x.size());
    double worst = 0;
    for (size_t i = 0; i < x.size(); i++) {
      const float other = c.inputs == 2 ? y[i] : c.scalar;
      const double want = double(float(c.exact(x[i], other)));
      // Where the exact value is not a finite float, or the argument is one the vector forms
      // leave aside, the C library's one-float function is the answer.
      if (!std::isfinite(want) || !std::isfinite(x[i]) || std::fabs(x[i]) < FLT_MIN ||
          !std::isfinite(other) || std::fabs(other) < FLT_MIN) {
        const float lib = float(c.exact(x[i], other));
        EXPECT_TRUE(sameFloat(got[i], lib) || ulpsOff(got[i], lib) <= 4)
            << "f(" << x[i] << ", " << other << ") gave " << got[i] << ", not " << lib;
        continue;
      }
      const double err = ulpsOff(got[i], want);
      worst = std::max(worst, err);
      EXPECT_LE(err, 4) << "f(" << x[i] << ", " << other << ") gave " << got[i] << ", not " << want;
    }
    RecordProperty(std::string(c.name) + " worst ulps", std::to_string(worst));
    for (int level = 0; level <= std::max(1, ncnn::simd_max_level()); level++) {
      for (size_t shift : {0, 1, 3, 6}) {
        if (level == 0 && shift == 0) continue;
        const std::vector<float> again = run(level, shift);
        ASSERT_EQ(again.size(), got.size()) << "level " << level << ", shift " << shift;
        for (size_t i = 0; i < got.size(); i++)
          ASSERT_TRUE(sameFloat(again[i], got[i]))
              << "level " << level << ", shift " << shift << ": f(" << x[i] << ") gave " << again[i]
              << ", not " << got[i] << " as at the first place";
      }
    }
    ncnn::set_simd_enabled(true);
  }
}

// A resize and the per-pixel layers after it (softmax across channels, pointwise
// convolutions), which the extractor runs band by band of output rows, against the same network
// blob by blob (light mode off keeps every blob whole, and so goes layer by layer): the same
// bits at every SIMD level and one to four threads, on widths that are no multiple of 16 and
// heights whose last band is short; and the banded run makes no blob but its output. Chains
// the extractor must not band (a nearest resize, a padded pointwise convolution) and a blob
// asked for inside a chain give the layer-by-layer bits too.
struct BandCase {
  const char* what;
  int w, h, c, outw, outh;
  bool align;
  // After the resize "r": layer lines ending in blob "out"; a convolution's "6=" is filled in
  // (and its weights made) from its "0=" and the channels before it.
  std::vector<std::string> tail;
  bool banded = true;            // whether the extractor should take the chain by bands
  const char* inside = nullptr;  // a blob inside the chain asked for before "out"
};

// A blob allocator that counts what it hands out.
class CountingAllocator : public ncnn::Allocator {
 public:
  void* fastMalloc(size_t size) override {
    count++;
    return ncnn::fastMalloc(size);
  }
  void fastFree(void* ptr) override { ncnn::fastFree(ptr); }
  int count = 0;
};

TEST(NcnnLayers, ResizeAndPerPixelLayersGoBandByBandWithTheSameBits) {
  // clang-format off
  const BandCase cases[] = {
      {"the parser's tail: x2, softmax, 19 -> 12",
       256, 40, 19, 512, 80, false,
       {"Softmax sm 1 1 r s 0=0 1=1", "Convolution cv 1 1 s out 0=12 1=1 5=0"}},
      {"odd width 999 (bands of 16 rows), softmax, 5 -> 7 with bias and ReLU, softmax",
       333, 70, 5, 999, 139, false,
       {"Softmax sm 1 1 r s 0=0", "Convolution cv 1 1 s t 0=7 1=1 5=1 9=1",
        "Softmax sm2 1 1 t out 0=0"}},
      {"corners aligned, 3 -> 40 -> 3 (a band between two convolutions)",
       50, 33, 3, 101, 67, true,
       {"Convolution cv 1 1 r t 0=40 1=1 5=1", "Convolution cv2 1 1 t out 0=3 1=1 5=1"}},
      {"halved, width 300 (bands of 4k rows), softmax alone",
       600, 90, 19, 300, 45, false, {"Softmax sm 1 1 r out 0=0"}},
      {"one output row",
       40, 1, 6, 75, 1, false, {"Convolution cv 1 1 r out 0=17 1=1 5=1 9=1"}},
      {"the resize alone (8x, as the other parser ends)",
       64, 64, 12, 512, 512, false, {}},
      {"the softmax's output asked for first",
       256, 40, 19, 512, 80, false,
       {"Softmax sm 1 1 r s 0=0 1=1", "Convolution cv 1 1 s out 0=12 1=1 5=0"}, true, "s"},
      {"nearest: layer by layer",
       64, 20, 4, 128, 40, false,
       {"Softmax sm 1 1 r s 0=0", "Convolution cv 1 1 s out 0=5 1=1 5=1"}, false},
      {"a padded pointwise convolution: layer by layer",
       64, 20, 4, 128, 40, false,
       {"Softmax sm 1 1 r s 0=0", "Convolution cv 1 1 s out 0=4 1=1 4=1 5=1"}, false},
  };
  // clang-format on
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-3.f, 3.f);
    std::vector<std::string> lines = {
        "Input in 0 1 in0", std::string("Interp rs 1 1 in0 ") + (c.tail.empty() ? "out" : "r") +
                                " 0=" + (std::string(c.what).find("nearest") == 0 ? "1" : "2") +
                                " 3=" + std::to_string(c.outh) + " 4=" + std::to_string(c.outw) +
                                (c.align ? " 6=1" : "")};
    Weights weights;
    int channels = c.c;
    for (std::string line : c.tail) {
      if (line.rfind("Convolution", 0) == 0) {
        const int out = std::stoi(line.substr(line.find(" 0=") + 3));
        std::vector<float> wt(static_cast<size_t>(out) * channels), b(static_cast<size_t>(out));
        for (float& v : wt) v = u(rng) / float(channels);
        for (float& v : b) v = u(rng);
        weights.f32(wt);
        if (line.find(" 5=1") != std::string::npos) weights.raw(b);
        line += " 6=" + std::to_string(wt.size());
        channels = out;
      }
      lines.push_back(line);
    }
    std::vector<float> x(static_cast<size_t>(c.w) * c.h * c.c);
    for (float& v : x) v = u(rng);
    TempDir dir;
    const std::string param = dir.write("net.param", paramText(lines));
    const std::string bin = dir.write("net.bin", weights.bytes);
    ncnn::Net net;
    ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
    const ncnn::Mat in = makeMat({c.w, c.h, c.c}, x);
    for (int level = 0; level <= ncnn::simd_max_level(); level++) {
      ncnn::set_simd_level(level);
      std::vector<float> whole, wholeInside;
      for (int threads = 1; threads <= 4; threads++) {
        SCOPED_TRACE("SIMD level " + std::to_string(level) + ", " + std::to_string(threads) +
                     " threads");
        ncnn::Mat layered, layeredInside;
        {
          ncnn::Extractor ex = net.create_extractor();
          ex.set_light_mode(false);
          ex.set_num_threads(threads);
          ASSERT_EQ(ex.input("in0", in), 0);
          if (c.inside) {
            ASSERT_EQ(ex.extract(c.inside, layeredInside), 0);
          }
          ASSERT_EQ(ex.extract("out", layered), 0);
        }
        CountingAllocator blobs;
        ncnn::Mat banded, bandedInside;
        {
          ncnn::Extractor ex = net.create_extractor();
          ex.set_num_threads(threads);
          ex.set_blob_allocator(&blobs);
          ASSERT_EQ(ex.input("in0", in), 0);
          if (c.inside) {
            ASSERT_EQ(ex.extract(c.inside, bandedInside), 0);
          }
          ASSERT_EQ(ex.extract("out", banded), 0);
          // (The pointwise convolutions go pixel by pixel with AVX-512's kernels only.)
          if (c.banded && !c.inside && level >= 2) {
            EXPECT_EQ(blobs.count, 1) << "blobs made of the chain";
          }
          if (!c.banded) {
            EXPECT_GE(blobs.count, 2) << "blobs made of the chain";
          }
        }
        ASSERT_EQ(shapeOf(banded), shapeOf(layered));
        const std::vector<float> a = valuesOf(banded), b = valuesOf(layered);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
        // Band by band to a taker: every row once, the same bits.
        const std::vector<int> shape = shapeOf(layered);
        std::vector<float> taken(b.size());
        std::vector<int> rowsTaken(size_t(shape[1]), 0);
        std::mutex takenMutex;
        {
          ncnn::Extractor ex = net.create_extractor();
          ex.set_num_threads(threads);
          ASSERT_EQ(ex.input("in0", in), 0);
          const int r = ex.extract_rows("out", [&](const ncnn::Mat& band, int y0) {
            std::lock_guard<std::mutex> lock(takenMutex);
            if (band.w != shape[0] || band.c != shape[2] || y0 < 0 || y0 + band.h > shape[1])
              return -7;
            for (int q = 0; q < band.c; q++)
              for (int y = 0; y < band.h; y++) {
                std::memcpy(
                    &taken[(size_t(q) * size_t(shape[1]) + size_t(y0 + y)) * size_t(shape[0])],
                    band.channel(q).row(y), sizeof(float) * size_t(shape[0]));
                if (q == 0) rowsTaken[size_t(y0 + y)]++;
              }
            return 0;
          });
          ASSERT_EQ(r, 0);
        }
        EXPECT_EQ(std::count(rowsTaken.begin(), rowsTaken.end(), 1), shape[1]);
        ASSERT_EQ(std::memcmp(taken.data(), b.data(), b.size() * sizeof(float)), 0);
        if (whole.empty()) whole = b;
        EXPECT_EQ(std::memcmp(whole.data(), b.data(), b.size() * sizeof(float)), 0);
        if (c.inside) {
          const std::vector<float> ai = valuesOf(bandedInside), bi = valuesOf(layeredInside);
          ASSERT_EQ(ai.size(), bi.size());
          ASSERT_EQ(std::memcmp(ai.data(), bi.data(), ai.size() * sizeof(float)), 0);
        }
      }
    }
    ncnn::set_simd_enabled(true);
    // A taker's refusal ends the forward with its result.
    ncnn::Extractor ex = net.create_extractor();
    ASSERT_EQ(ex.input("in0", in), 0);
    EXPECT_EQ(ex.extract_rows("out", [](const ncnn::Mat&, int) { return -7; }), -7);
  }
}

// An allocator that has no memory to give.
class RefusingAllocator : public ncnn::Allocator {
 public:
  void* fastMalloc(size_t) override { return nullptr; }
  void fastFree(void* ptr) override { ncnn::fastFree(ptr); }
};

// Band memory refused (the workspace's) ends the forward with "out of memory" at one to four
// threads, whether the bands go to a blob or to a taker, the resize's alone or the chain's;
// and no half-made blob is left for a second extract to return.
TEST(NcnnLayers, BandsWithoutMemoryEndTheForwardWithAnError) {
  std::vector<float> wt(size_t(12) * 19, 0.05f), x(size_t(256) * 40 * 19, 0.5f);
  Weights weights;
  weights.f32(wt);
  TempDir dir;
  const std::string param = dir.write(
      "net.param",
      paramText({"Input in 0 1 in0", "Interp rs 1 1 in0 r 0=2 3=80 4=512",
                 "Softmax sm 1 1 r s 0=0 1=1", "Convolution cv 1 1 s out 0=12 1=1 5=0 6=228"}));
  const std::string bin = dir.write("net.bin", weights.bytes);
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
  const ncnn::Mat in = makeMat({256, 40, 19}, x);
  RefusingAllocator refusing;
  for (int threads = 1; threads <= 4; threads++) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    {
      ncnn::Extractor ex = net.create_extractor();
      ex.set_num_threads(threads);
      ex.set_workspace_allocator(&refusing);
      ASSERT_EQ(ex.input("in0", in), 0);
      ncnn::Mat out;
      EXPECT_EQ(ex.extract("out", out), -100);
      EXPECT_NE(ex.extract("out", out), 0) << "a second extract after the failure";
    }
    for (const char* blob : {"out", "r"}) {
      SCOPED_TRACE(blob);
      ncnn::Extractor ex = net.create_extractor();
      ex.set_num_threads(threads);
      ex.set_workspace_allocator(&refusing);
      ASSERT_EQ(ex.input("in0", in), 0);
      EXPECT_EQ(ex.extract_rows(blob, [](const ncnn::Mat&, int) { return 0; }), -100);
    }
  }
}

}  // namespace
}  // namespace pelmar::test
