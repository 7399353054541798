// The element-wise layers and the activations a convolution applies to its outputs, each over
// one 128 x 128 x 64 blob of floats on one thread, against a plain multiply-add pass over the
// same blob (BM_NcnnElementwiseBaseline): each should take at most twice as long. range(0) is
// the kernel level (0 portable, 1 AVX2/FMA, 2 AVX-512 where the CPU has them); the portable
// loops are themselves vectorised for the CPU the program runs on. Before each pass the blob
// gets its values back (untimed), so that repeated passes neither saturate nor sink into
// subnormals.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <ncnn/layer.h>
#include <ncnn/mat.h>
#include <ncnn/modelbin.h>
#include <ncnn/option.h>
#include <ncnn/paramdict.h>

#include "layer/common.h"
#include "layer/gemm.h"

namespace {

const int kW = 128, kH = 128, kC = 64;

// Values in [-4, 4], where the exponentials and clamps of the activations all take part.
ncnn::Mat randomBlob(int seed) {
  ncnn::Mat m(kW, kH, kC);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-4.f, 4.f);
  for (int q = 0; q < kC; q++) {
    float* p = m.channel(q);
    for (int i = 0; i < kW * kH; i++) p[i] = u(rng);
  }
  return m;
}

// Times pass(blob) over the blob, its values restored before each pass.
void timePasses(benchmark::State& state, const std::function<bool(ncnn::Mat&)>& pass) {
  ncnn::set_simd_level(int(state.range(0)));
  if (ncnn::simd_level() != state.range(0)) {
    state.SkipWithError("kernel level not available on this CPU");
    ncnn::set_simd_enabled(true);
    return;
  }
  const ncnn::Mat source = randomBlob(7);
  ncnn::Mat blob = source.clone();
  const size_t bytes = source.cstep * source.c * sizeof(float);
  if (!pass(blob)) state.SkipWithError("the layer failed");
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(blob.data, source.data, bytes);
    state.ResumeTiming();
    if (!pass(blob)) {
      state.SkipWithError("the layer failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * kC * int64_t(sizeof(float)));
  ncnn::set_simd_enabled(true);
}

ncnn::Option oneThread() {
  ncnn::Option opt;
  opt.num_threads = 1;
  return opt;
}

// The layer of type made from params (and weights), run in place over the blob.
void runInPlace(benchmark::State& state, const char* type, const ncnn::ParamDict& params,
                const std::vector<ncnn::Mat>& weights = {}) {
  std::unique_ptr<ncnn::Layer> layer(ncnn::create_layer(type));
  const ncnn::Option opt = oneThread();
  ncnn::ModelBinFromMatArray mb(weights.data());
  if (!layer || layer->load_param(params) != 0 || (!weights.empty() && layer->load_model(mb)) ||
      layer->create_pipeline(opt) != 0) {
    state.SkipWithError("the layer did not load");
    return;
  }
  timePasses(state, [&](ncnn::Mat& m) { return layer->forward_inplace(m, opt) == 0; });
}

ncnn::ParamDict params(const std::vector<std::pair<int, float>>& floats,
                       const std::vector<std::pair<int, int>>& ints = {}) {
  ncnn::ParamDict pd;
  for (const auto& [k, v] : floats) pd.set(k, v);
  for (const auto& [k, v] : ints) pd.set(k, v);
  return pd;
}

void BM_NcnnElementwiseBaseline(benchmark::State& state) {
  const ncnn::Option opt = oneThread();
  timePasses(state, [&](ncnn::Mat& m) {
    ncnn::for_each_channel(m, opt, [](float* p, size_t n) { ncnn::scale_shift(p, n, 0.5f, 1.f); });
    return true;
  });
}

void BM_NcnnElementwiseReLU(benchmark::State& state) { runInPlace(state, "ReLU", params({})); }
void BM_NcnnElementwiseLeakyReLU(benchmark::State& state) {
  runInPlace(state, "ReLU", params({{0, 0.1f}}));
}
void BM_NcnnElementwisePReLU(benchmark::State& state) {
  ncnn::Mat slopes(kC);
  for (int q = 0; q < kC; q++) slopes[q] = 0.01f * q;
  runInPlace(state, "PReLU", params({}, {{0, kC}}), {slopes});
}
void BM_NcnnElementwiseClip(benchmark::State& state) {
  runInPlace(state, "Clip", params({{0, -1.f}, {1, 1.f}}));
}
void BM_NcnnElementwiseSigmoid(benchmark::State& state) {
  runInPlace(state, "Sigmoid", params({}));
}
void BM_NcnnElementwiseHardSigmoid(benchmark::State& state) {
  runInPlace(state, "HardSigmoid", params({{0, 0.2f}, {1, 0.5f}}));
}
void BM_NcnnElementwiseHardSwish(benchmark::State& state) {
  runInPlace(state, "HardSwish", params({{0, 0.1666667f}, {1, 0.5f}}));
}
void BM_NcnnElementwiseSwish(benchmark::State& state) { runInPlace(state, "Swish", params({})); }
void BM_NcnnElementwiseTanH(benchmark::State& state) { runInPlace(state, "TanH", params({})); }
void BM_NcnnElementwiseDropoutScale(benchmark::State& state) {
  runInPlace(state, "Dropout", params({{0, 0.5f}}));
}

// BinaryOp with a scalar, in place: range(1) the operation.
void BM_NcnnElementwiseBinaryScalar(benchmark::State& state) {
  runInPlace(state, "BinaryOp", params({{2, 1.5f}}, {{0, int(state.range(1))}, {1, 1}}));
}

// BinaryOp of the blob and a second one of its shape, into a third: range(1) the operation.
void BM_NcnnElementwiseBinaryBlobs(benchmark::State& state) {
  std::unique_ptr<ncnn::Layer> layer(ncnn::create_layer("BinaryOp"));
  const ncnn::Option opt = oneThread();
  if (!layer || layer->load_param(params({}, {{0, int(state.range(1))}})) != 0) {
    state.SkipWithError("the layer did not load");
    return;
  }
  const ncnn::Mat other = randomBlob(8);
  std::vector<ncnn::Mat> bottoms(2), tops(1);
  timePasses(state, [&](ncnn::Mat& m) {
    bottoms[0] = m;
    bottoms[1] = other;
    return layer->forward(bottoms, tops, opt) == 0;
  });
}

// UnaryOp in place: range(1) the operation.
void BM_NcnnElementwiseUnary(benchmark::State& state) {
  runInPlace(state, "UnaryOp", params({}, {{0, int(state.range(1))}}));
}

// The activation a convolution applies to its stored outputs: range(1) its type (100 the Swish
// layer that follows it).
void BM_NcnnElementwiseFused(benchmark::State& state) {
  ncnn::Mat p(2);
  const int type = int(state.range(1));
  p[0] = type == 6 ? 0.2f : type == 3 ? -1.f : 0.1f;
  p[1] = type == 6 ? 0.5f : 1.f;
  ncnn::Activation act;
  if (type == ncnn::kActivationSwish)
    act.type = type;
  else if (!act.load(type, p)) {
    state.SkipWithError("unknown activation");
    return;
  }
  const ncnn::Option opt = oneThread();
  timePasses(state, [&](ncnn::Mat& m) {
    ncnn::for_each_channel(m, opt, [&](float* q, size_t n) { act.apply(q, n); });
    return true;
  });
}

// A short minimum time: a pass is a fraction of a millisecond, and each restores the blob untimed.
void levels(benchmark::internal::Benchmark* b) {
  b->ArgName("level")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
  b->MinTime(0.05);
}

// range(1): the operations the network files use.
void withOps(benchmark::internal::Benchmark* b, const std::vector<int>& ops) {
  b->ArgNames({"level", "op"});
  for (int op : ops)
    for (int level = 0; level <= 2; level++) b->Args({level, op});
  b->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.05);
}

}  // namespace

BENCHMARK(BM_NcnnElementwiseBaseline)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseReLU)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseLeakyReLU)->Apply(levels);
BENCHMARK(BM_NcnnElementwisePReLU)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseClip)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseSigmoid)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseHardSigmoid)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseHardSwish)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseSwish)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseTanH)->Apply(levels);
BENCHMARK(BM_NcnnElementwiseDropoutScale)->Apply(levels);
// add, sub, mul, div, max, min, pow, rsub, rdiv, rpow, atan2, ratan2
BENCHMARK(BM_NcnnElementwiseBinaryScalar)->Apply([](benchmark::internal::Benchmark* b) {
  withOps(b, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
});
BENCHMARK(BM_NcnnElementwiseBinaryBlobs)->Apply([](benchmark::internal::Benchmark* b) {
  withOps(b, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
});
// abs, neg, floor, ceil, square, sqrt, rsqrt, exp, log, sin, cos, tan, asin, acos, atan,
// reciprocal, tanh, log10, round, trunc
BENCHMARK(BM_NcnnElementwiseUnary)->Apply([](benchmark::internal::Benchmark* b) {
  withOps(b, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
});
// ReLU, leaky ReLU, clip, sigmoid, mish, hard swish, a following Swish
BENCHMARK(BM_NcnnElementwiseFused)->Apply([](benchmark::internal::Benchmark* b) {
  withOps(b, {1, 2, 3, 4, 5, 6, 100});
});
