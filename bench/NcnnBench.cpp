// One inference of each reference network on range(0) threads: a fresh extractor, the stored input,
// every stored output extracted (as the model handlers run them). Then single layers with
// random weights: the real parser's transposed convolutions beside 1x1 convolutions of the same
// multiply-adds, a general (overlapping) transposed convolution, and the Softmax, Interp,
// average pooling and padded 1x1 convolution of the networks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <ncnn/net.h>

#include "NcnnFixture.h"
#include "NcnnForwards.h"
#include "NcnnTestNet.h"

namespace {

void runNetwork(benchmark::State& state, const char* folder) {
  using namespace pelmar::test;
  const std::string shared = PELMAR_SHARED_DIR;
  const NcnnFixture& f = ncnnFixture(folder);
  ncnn::Net net;
  net.opt.use_vulkan_compute = false;
  if (net.load_param((shared + "/" + f.param).c_str()) != 0 ||
      net.load_model((shared + "/" + f.bin).c_str()) != 0) {
    state.SkipWithError("network files missing or unreadable");
    return;
  }
  const std::string dir = shared + "/testdata/ncnn/" + folder;
  const std::vector<BlobShape> shapes = readShapes(dir + "/shapes.txt");
  if (shapes.size() < 2) {
    state.SkipWithError("shapes.txt missing");
    return;
  }
  const ncnn::Mat input = readTensor(dir + "/" + shapes[0].name + ".f32", shapes[0]);
  const int threads = int(state.range(0));
  auto forward = [&] {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(threads);
    ex.input(shapes[0].name.c_str(), input);
    for (size_t i = 1; i < shapes.size(); i++) {
      ncnn::Mat out;
      if (ex.extract(shapes[i].name.c_str(), out) != 0) return false;
      benchmark::DoNotOptimize(out.data);
    }
    return true;
  };
  pelmar::bench::timeForwards(state, forward);
}

void BM_NcnnDetectorScrfd(benchmark::State& state) { runNetwork(state, "scrfd_astronaut"); }
void BM_NcnnParserPPLiteSeg(benchmark::State& state) { runNetwork(state, "parser_astronaut"); }
void BM_NcnnLandmarkSimcc(benchmark::State& state) { runNetwork(state, "landmark_simcc"); }
void BM_NcnnParserUnet(benchmark::State& state) { runNetwork(state, "parser_unet_astronaut"); }

// One inference of the given layers (after an input blob in0, the last producing "out") over a
// w x h x channels input of random values, their weights from bin_bytes.
void runLayers(benchmark::State& state, const std::vector<std::string>& layers,
               const std::vector<unsigned char>& bin_bytes, int w, int h, int channels) {
  using namespace pelmar::test;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  std::vector<float> x(size_t(w) * h * channels);
  for (float& v : x) v = u(rng);
  std::vector<std::string> lines = {"Input in 0 1 in0"};
  lines.insert(lines.end(), layers.begin(), layers.end());
  TempDir dir;
  const std::string param = dir.write("net.param", paramText(lines));
  const std::string bin = dir.write("net.bin", bin_bytes);
  ncnn::Net net;
  net.opt.use_vulkan_compute = false;
  if (net.load_param(param.c_str()) != 0 || net.load_model(bin.c_str()) != 0) {
    state.SkipWithError("layers did not load");
    return;
  }
  const ncnn::Mat input = makeMat({w, h, channels}, x);
  auto forward = [&] {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ex.input("in0", input);
    ncnn::Mat out;
    if (ex.extract("out", out) != 0) return false;
    benchmark::DoNotOptimize(out.data);
    return true;
  };
  pelmar::bench::timeForwards(state, forward);
}

// One layer over a w x h x inch input, its weights (weight_count of them, then outch biases)
// random.
void runLayer(benchmark::State& state, const std::string& line, int w, int h, int inch,
              size_t weight_count, int outch) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-0.1f, 0.1f);
  std::vector<float> wt(weight_count), b(outch);
  for (float& v : wt) v = u(rng);
  for (float& v : b) v = u(rng);
  runLayers(state, {line}, pelmar::test::Weights().f32(wt).raw(b).bytes, w, h, inch);
}

// Transposed convolution: range(0) input channels, range(1) outputs, range(2) input side,
// range(3) kernel, range(4) stride, range(5) padding.
void BM_NcnnDeconv(benchmark::State& state) {
  const int inch = int(state.range(0)), outch = int(state.range(1)), side = int(state.range(2));
  const int k = int(state.range(3));
  const size_t n = size_t(inch) * outch * k * k;
  runLayer(state,
           "Deconvolution d 1 1 in0 out 0=" + std::to_string(outch) + " 1=" + std::to_string(k) +
               " 3=" + std::to_string(state.range(4)) + " 4=" + std::to_string(state.range(5)) +
               " 5=1 6=" + std::to_string(n),
           side, side, inch, n, outch);
}

// The 1x1 convolution of the same multiply-adds: range(0) input channels to range(1) outputs
// over a range(2) square.
void BM_NcnnConv1x1(benchmark::State& state) {
  const int inch = int(state.range(0)), outch = int(state.range(1)), side = int(state.range(2));
  const size_t n = size_t(inch) * outch;
  runLayer(
      state,
      "Convolution c 1 1 in0 out 0=" + std::to_string(outch) + " 1=1 5=1 6=" + std::to_string(n),
      side, side, inch, n, outch);
}

// A k x k convolution with ReLU, stride range(4), padded by k / 2: range(0) input channels to
// range(1) outputs over a range(2) square.
void BM_NcnnConv(benchmark::State& state) {
  const int inch = int(state.range(0)), outch = int(state.range(1)), side = int(state.range(2));
  const int k = int(state.range(3));
  const size_t n = size_t(inch) * outch * k * k;
  runLayer(state,
           "Convolution c 1 1 in0 out 0=" + std::to_string(outch) + " 1=" + std::to_string(k) +
               " 3=" + std::to_string(state.range(4)) + " 4=" + std::to_string(k / 2) +
               " 5=1 6=" + std::to_string(n) + " 9=1",
           side, side, inch, n, outch);
}

// A depthwise 3x3 convolution with ReLU, padded by one: range(0) channels over a range(1)
// square at stride range(2).
void BM_NcnnDepthwise(benchmark::State& state) {
  const int ch = int(state.range(0)), side = int(state.range(1));
  runLayer(state,
           "ConvolutionDepthWise d 1 1 in0 out 0=" + std::to_string(ch) +
               " 1=3 3=" + std::to_string(state.range(2)) + " 4=1 5=1 6=" + std::to_string(ch * 9) +
               " 7=" + std::to_string(ch) + " 9=1",
           side, side, ch, size_t(ch) * 9, ch);
}

// Max pooling of a range(2) window at stride 2 over range(0) channels of a range(1) square,
// padded by range(3): the classifier's and the detector's after their first layers.
void BM_NcnnMaxPool(benchmark::State& state) {
  runLayers(state,
            {"Pooling p 1 1 in0 out 0=0 1=" + std::to_string(state.range(2)) +
             " 2=2 3=" + std::to_string(state.range(3))},
            {}, int(state.range(1)), int(state.range(1)), int(state.range(0)));
}

// A first layer (3x3 stride 2 with ReLU, padded by 1: range(0) outputs over a range(1) colour
// square) and the max pooling above after it, padded by range(2).
void BM_NcnnConvMaxPool(benchmark::State& state) {
  const int outch = int(state.range(0));
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-0.1f, 0.1f);
  std::vector<float> wt(size_t(outch) * 27), b(outch);
  for (float& v : wt) v = u(rng);
  for (float& v : b) v = u(rng);
  runLayers(state,
            {"Convolution c 1 1 in0 mid 0=" + std::to_string(outch) +
                 " 1=3 3=2 4=1 5=1 6=" + std::to_string(wt.size()) + " 9=1",
             "Pooling p 1 1 mid out 0=0 1=3 2=2 3=" + std::to_string(state.range(2))},
            pelmar::test::Weights().f32(wt).raw(b).bytes, int(state.range(1)), int(state.range(1)),
            3);
}

// Softmax across range(0) channels of a range(1) square: the U-Net parser's over its classes.
void BM_NcnnSoftmaxChannels(benchmark::State& state) {
  runLayers(state, {"Softmax s 1 1 in0 out 0=0 1=1"}, {}, int(state.range(1)), int(state.range(1)),
            int(state.range(0)));
}

// Bilinear resize of range(0) channels of a range(1) square to a range(2) square: the U-Net
// parser's logits up to its output (and one channel of it, in the caches), its input down,
// PP-LiteSeg's head up by 8 and its pyramid's by 2.
void BM_NcnnInterpBilinear(benchmark::State& state) {
  const std::string side = std::to_string(state.range(2));
  runLayers(state, {"Interp i 1 1 in0 out 0=2 3=" + side + " 4=" + side}, {}, int(state.range(1)),
            int(state.range(1)), int(state.range(0)));
}

// Average pooling of a range(2) window at stride range(3) over range(0) channels of a range(1)
// square: PP-LiteSeg's 3x3 stride-2 ones (after their padding layers) and its pyramid's.
void BM_NcnnAvgPool(benchmark::State& state) {
  runLayers(state,
            {"Pooling p 1 1 in0 out 0=1 1=" + std::to_string(state.range(2)) +
             " 2=" + std::to_string(state.range(3)) + " 5=1"},
            {}, int(state.range(1)), int(state.range(1)), int(state.range(0)));
}

// A 1x1 convolution with ReLU padded by one (its border is the bias alone): range(0) input
// channels to range(1) outputs over a range(2) square, as SqueezeNet's classifier layer.
void BM_NcnnConv1x1Padded(benchmark::State& state) {
  const int inch = int(state.range(0)), outch = int(state.range(1)), side = int(state.range(2));
  const size_t n = size_t(inch) * outch;
  runLayer(state,
           "Convolution c 1 1 in0 out 0=" + std::to_string(outch) +
               " 1=1 4=1 5=1 6=" + std::to_string(n) + " 9=1",
           side, side, inch, n, outch);
}

}  // namespace

BENCHMARK(BM_NcnnDetectorScrfd)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnParserPPLiteSeg)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnLandmarkSimcc)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnParserUnet)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
// The real parser's two (up1, up2), then a 4x4 stride-2 one padded by 1 (overlapping taps),
// then a deeper U-Net's 2x2 one (its 1x1 twin: Conv1x1/256/512/32).
BENCHMARK(BM_NcnnDeconv)
    ->Args({128, 64, 64, 2, 2, 0})
    ->Args({64, 32, 128, 2, 2, 0})
    ->Args({64, 32, 64, 4, 2, 1})
    ->Args({256, 128, 32, 2, 2, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnConv1x1)
    ->Args({128, 256, 64})
    ->Args({64, 128, 128})
    ->Args({64, 512, 64})
    ->Args({512, 1000, 14})
    ->Args({384, 256, 14})
    ->Args({256, 256, 10})
    ->Args({128, 128, 20})
    ->Args({464, 96, 10})
    ->Args({256, 512, 32})
    // The detectors' pointwise layers over small pictures, a classifier's at 7x7.
    ->Args({232, 232, 11})
    ->Args({232, 232, 21})
    ->Args({288, 288, 10})
    ->Args({116, 116, 21})
    ->Args({512, 1000, 7})
    ->Unit(benchmark::kMillisecond);
// First layers on a colour picture (the detectors' and the classifier's), then the few-output
// 3x3 layers of a detector's context module.
BENCHMARK(BM_NcnnConv)
    ->Args({3, 8, 320, 3, 2})
    ->Args({3, 16, 320, 3, 2})
    ->Args({3, 64, 224, 3, 2})
    ->Args({64, 32, 40, 3, 1})
    ->Args({64, 16, 40, 3, 1})
    ->Args({32, 16, 40, 3, 1})
    ->Args({16, 16, 40, 3, 1})
    ->Args({16, 16, 128, 3, 1})
    ->Args({3, 24, 320, 3, 2})
    // Winograd 3x3 layers: a detector's pyramid and context module, a classifier's expand layers.
    ->Args({64, 64, 40, 3, 1})
    ->Args({64, 64, 20, 3, 1})
    ->Args({64, 32, 20, 3, 1})
    ->Args({16, 64, 56, 3, 1})
    ->Args({32, 128, 28, 3, 1})
    ->Args({48, 192, 14, 3, 1})
    ->Args({64, 256, 14, 3, 1})
    // A parser's U-Net layers over large pictures.
    ->Args({32, 32, 256, 3, 1})
    ->Args({64, 64, 128, 3, 1})
    ->Args({128, 64, 128, 3, 1})
    ->Args({64, 128, 64, 3, 1})
    // A detector's score and box heads.
    ->Args({64, 2, 40, 3, 1})
    ->Args({64, 8, 40, 3, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnDepthwise)
    ->Args({16, 160, 1})
    ->Args({40, 80, 1})
    ->Args({16, 160, 2})
    ->Args({58, 41, 1})
    ->Args({116, 21, 1})
    ->Args({232, 11, 1})
    ->Args({288, 10, 1})
    ->Args({116, 41, 2})
    ->Args({72, 40, 2})
    ->Args({58, 81, 2})
    ->Args({24, 81, 2})
    ->Args({32, 80, 1})
    ->Args({8, 160, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnConvMaxPool)
    ->Args({64, 224, 0})
    ->Args({24, 320, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnMaxPool)
    ->Args({64, 112, 3, 0})
    ->Args({24, 160, 3, 1})
    ->Args({128, 56, 3, 0})
    ->Args({256, 28, 3, 0})
    ->Args({32, 256, 2, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnSoftmaxChannels)->Args({19, 512})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnInterpBilinear)
    ->Args({19, 256, 512})
    ->Args({1, 256, 512})
    ->Args({3, 512, 256})
    ->Args({12, 64, 512})
    ->Args({64, 32, 64})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnAvgPool)
    ->Args({32, 130, 3, 2})
    ->Args({64, 66, 3, 2})
    ->Args({256, 16, 8, 8})
    ->Args({256, 16, 4, 4})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnConv1x1Padded)->Args({512, 1000, 13})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
