// Networks of the common mobile families, generated with random weights in the shapes of the
// usual models, one inference each on one thread: a MobileNet-0.25-style face detector
// (depthwise 3x3 / pointwise 1x1 pairs, a feature pyramid with upsampling, Concat, small 3x3
// heads), a SqueezeNet-style classifier (fire modules: 1x1 squeeze, 1x1 and 3x3 expand joined
// by Concat; 3x3 stride-2 max pooling, global average pooling, Softmax) and a ShuffleNetV2-style
// detector (channel split and shuffle, depthwise 3x3, 1x1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <ncnn/net.h>

#include "NcnnForwards.h"
#include "NcnnTestNet.h"

namespace {

using pelmar::test::Weights;

// Writes a network's layer lines and its .bin as layers are added; each method returns the
// name of the blob it produces.
class NetWriter {
 public:
  explicit NetWriter(int seed) : rng_(seed) { lines_.push_back("Input input 0 1 data"); }

  // Convolution (depthwise when dw) with bias and optionally ReLU, padded by pad (k / 2 when
  // negative).
  std::string conv(const std::string& in, int inch, int outch, int k, int stride, bool relu,
                   bool dw = false, int pad = -1) {
    const std::string out = next();
    const int per = dw ? 1 : inch;
    const size_t n = size_t(outch) * per * k * k;
    std::string line = std::string(dw ? "ConvolutionDepthWise" : "Convolution") + " " + out +
                       " 1 1 " + in + " " + out + " 0=" + std::to_string(outch) +
                       " 1=" + std::to_string(k) + " 3=" + std::to_string(stride) +
                       " 4=" + std::to_string(pad < 0 ? k / 2 : pad) +
                       " 5=1 6=" + std::to_string(n);
    if (dw) line += " 7=" + std::to_string(outch);
    if (relu) line += " 9=1";
    lines_.push_back(line);
    // He-like scale keeps the activations of deep random stacks in range.
    const float scale = std::sqrt(2.f / float(per * k * k));
    std::normal_distribution<float> d(0.f, scale);
    std::vector<float> w(n), b(outch);
    for (float& v : w) v = d(rng_);
    for (float& v : b) v = 0.01f * d(rng_);
    weights_.f32(w).raw(b);
    return out;
  }

  std::vector<std::string> split(const std::string& in, int n) {
    const std::string name = next();
    std::vector<std::string> outs;
    std::string line = "Split " + name + " 1 " + std::to_string(n) + " " + in;
    blobs_ += n - 1;
    for (int i = 0; i < n; i++) {
      outs.push_back(name + "_" + std::to_string(i));
      line += " " + outs.back();
    }
    lines_.push_back(line);
    return outs;
  }

  std::string layer(const std::string& type, const std::vector<std::string>& ins,
                    const std::string& params) {
    const std::string out = next();
    std::string line = type + " " + out + " " + std::to_string(ins.size()) + " 1";
    for (const std::string& i : ins) line += " " + i;
    lines_.push_back(line + " " + out + (params.empty() ? "" : " " + params));
    return out;
  }

  // Channel halves of a blob.
  std::vector<std::string> halves(const std::string& in) {
    const std::string name = next();
    blobs_++;
    lines_.push_back("Slice " + name + " 1 2 " + in + " " + name + "_0 " + name +
                     "_1 -23300=2,-233,-233 1=0");
    return {name + "_0", name + "_1"};
  }

  // False with the runtime's message in *error.
  bool load(ncnn::Net* net, std::string* error) const {
    const pelmar::test::TempDir dir;
    std::string text =
        "7767517\n" + std::to_string(lines_.size()) + " " + std::to_string(blobs_) + "\n";
    for (const std::string& l : lines_) text += l + "\n";
    const std::string param = dir.write("net.param", text);
    const std::string bin = dir.write("net.bin", weights_.bytes);
    net->opt.use_vulkan_compute = false;
    const bool ok = net->load_param(param.c_str()) == 0 && net->load_model(bin.c_str()) == 0;
    if (!ok) *error = net->last_error();
    return ok;
  }

  std::vector<std::string> outputs;

 private:
  // A new layer's name, which is also the name of its (first) output blob.
  std::string next() {
    blobs_++;
    return "b" + std::to_string(count_++);
  }

  std::mt19937 rng_;
  std::vector<std::string> lines_;
  Weights weights_;
  int count_ = 0;
  int blobs_ = 1;  // the input's
};

// RetinaFace-style detector on a MobileNetV1 backbone of width 0.25: depthwise / pointwise
// pairs to strides 8, 16 and 32, a feature pyramid (1x1 laterals, nearest upsampling, adds,
// 3x3 merges), a context module per level (3x3 branches joined by Concat), 1x1 heads.
void mobilenetDetector(NetWriter& n) {
  std::string x = n.conv("data", 3, 8, 3, 2, true);
  struct Pair {
    int out, stride;
  };
  const Pair pairs[] = {{16, 1},  {32, 2},  {32, 1},  {64, 2},  {64, 1},  {128, 2}, {128, 1},
                        {128, 1}, {128, 1}, {128, 1}, {128, 1}, {256, 2}, {256, 1}};
  int c = 8;
  std::vector<std::pair<std::string, int>> levels;
  for (size_t i = 0; i < sizeof(pairs) / sizeof(pairs[0]); i++) {
    x = n.conv(x, c, c, 3, pairs[i].stride, true, true);
    x = n.conv(x, c, pairs[i].out, 1, 1, true);
    c = pairs[i].out;
    if (i == 4 || i == 10 || i == 12) {
      if (i != 12) {
        const std::vector<std::string> s = n.split(x, 2);
        levels.push_back({s[0], c});
        x = s[1];
      } else {
        levels.push_back({x, c});
      }
    }
  }
  const int f = 64;
  std::vector<std::string> lat;
  for (const auto& [blob, ch] : levels) lat.push_back(n.conv(blob, ch, f, 1, 1, true));
  // Top-down: the coarser level upsampled and added, then a 3x3 merge.
  std::vector<std::string> fused(3);
  fused[2] = lat[2];
  for (int i = 1; i >= 0; i--) {
    const std::vector<std::string> s = n.split(fused[i + 1], 2);
    fused[i + 1] = s[0];
    const std::string up = n.layer("Interp", {s[1]}, "0=1 1=2.0 2=2.0");
    const std::string sum = n.layer("BinaryOp", {lat[i], up}, "0=0");
    fused[i] = n.conv(sum, f, f, 3, 1, true);
  }
  for (const std::string& level : fused) {
    const std::vector<std::string> s = n.split(level, 2);
    const std::string a = n.conv(s[0], f, f / 2, 3, 1, false);
    const std::vector<std::string> t = n.split(n.conv(s[1], f, f / 4, 3, 1, true), 2);
    const std::string b = n.conv(t[0], f / 4, f / 4, 3, 1, false);
    const std::string d = n.conv(n.conv(t[1], f / 4, f / 4, 3, 1, true), f / 4, f / 4, 3, 1, false);
    const std::string ctx = n.layer("ReLU", {n.layer("Concat", {a, b, d}, "0=0")}, "");
    const std::vector<std::string> h = n.split(ctx, 3);
    n.outputs.push_back(n.conv(h[0], f, 4, 1, 1, false));
    n.outputs.push_back(n.conv(h[1], f, 8, 1, 1, false));
    n.outputs.push_back(n.conv(h[2], f, 20, 1, 1, false));
  }
}

// SqueezeNet 1.1: fire modules between 3x3 stride-2 max poolings, a 1x1 classifier padded by
// one, global average pooling, Softmax.
void squeezenetClassifier(NetWriter& n) {
  std::string x = n.conv("data", 3, 64, 3, 2, true);
  int c = 64;
  auto pool = [&] { x = n.layer("Pooling", {x}, "0=0 1=3 2=2"); };
  auto fire = [&](int squeeze, int expand) {
    const std::vector<std::string> s = n.split(n.conv(x, c, squeeze, 1, 1, true), 2);
    const std::string e1 = n.conv(s[0], squeeze, expand, 1, 1, true);
    const std::string e3 = n.conv(s[1], squeeze, expand, 3, 1, true);
    x = n.layer("Concat", {e1, e3}, "0=0");
    c = 2 * expand;
  };
  pool();
  fire(16, 64);
  fire(16, 64);
  pool();
  fire(32, 128);
  fire(32, 128);
  pool();
  fire(48, 192);
  fire(48, 192);
  fire(64, 256);
  fire(64, 256);
  // The classifier layer is padded by one, as SqueezeNet's is: 15x15 scores, the border the
  // bias alone.
  x = n.conv(x, c, 1000, 1, 1, true, false, 1);
  x = n.layer("Pooling", {x}, "0=1 4=1");
  n.outputs.push_back(n.layer("Softmax", {x}, "0=0"));
}

// ShuffleNetV2 (width 1.0: 116, 232, 464 channels) with a small head per stage, NanoDet-style.
void shufflenetDetector(NetWriter& n) {
  std::string x = n.conv("data", 3, 24, 3, 2, true);
  x = n.layer("Pooling", {x}, "0=0 1=3 2=2 3=1");
  int c = 24;
  const int widths[] = {116, 232, 464}, repeats[] = {4, 8, 4};
  std::vector<std::pair<std::string, int>> stages;
  for (int s = 0; s < 3; s++) {
    const int out = widths[s], half = out / 2;
    // Stride 2: both branches see the whole input.
    const std::vector<std::string> in = n.split(x, 2);
    std::string a = n.conv(in[0], c, c, 3, 2, false, true);
    a = n.conv(a, c, half, 1, 1, true);
    std::string b = n.conv(in[1], c, half, 1, 1, true);
    b = n.conv(b, half, half, 3, 2, false, true);
    b = n.conv(b, half, half, 1, 1, true);
    x = n.layer("ShuffleChannel", {n.layer("Concat", {a, b}, "0=0")}, "0=2");
    for (int r = 1; r < repeats[s]; r++) {
      const std::vector<std::string> h = n.halves(x);
      std::string y = n.conv(h[1], half, half, 1, 1, true);
      y = n.conv(y, half, half, 3, 1, false, true);
      y = n.conv(y, half, half, 1, 1, true);
      x = n.layer("ShuffleChannel", {n.layer("Concat", {h[0], y}, "0=0")}, "0=2");
    }
    c = out;
    if (s < 2) {
      const std::vector<std::string> sp = n.split(x, 2);
      stages.push_back({sp[0], c});
      x = sp[1];
    } else {
      stages.push_back({x, c});
    }
  }
  for (const auto& [blob, ch] : stages) {
    std::string h = n.conv(blob, ch, 96, 1, 1, true);
    h = n.conv(h, 96, 96, 3, 1, true, true);
    n.outputs.push_back(n.conv(h, 96, 112, 1, 1, false));  // 80 classes + 4 x 8 box bins
  }
}

void runFamily(benchmark::State& state, void (*build)(NetWriter&), int seed) {
  NetWriter writer(seed);
  build(writer);
  ncnn::Net net;
  std::string error;
  if (!writer.load(&net, &error)) {
    state.SkipWithError(("generated network did not load: " + error).c_str());
    return;
  }
  const int side = int(state.range(0));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  ncnn::Mat input(side, side, 3);
  for (int q = 0; q < 3; q++) {
    float* p = input.channel(q);
    for (int i = 0; i < side * side; i++) p[i] = u(rng);
  }
  auto forward = [&] {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ex.input("data", input);
    for (const std::string& o : writer.outputs) {
      ncnn::Mat out;
      if (ex.extract(o.c_str(), out) != 0) return false;
      benchmark::DoNotOptimize(out.data);
    }
    return true;
  };
  pelmar::bench::timeForwards(state, forward);
}

void BM_NcnnFamilyMobilenetDetector(benchmark::State& state) {
  runFamily(state, mobilenetDetector, 21);
}
void BM_NcnnFamilySqueezenet(benchmark::State& state) {
  runFamily(state, squeezenetClassifier, 22);
}
void BM_NcnnFamilyShufflenetDetector(benchmark::State& state) {
  runFamily(state, shufflenetDetector, 23);
}

}  // namespace

// Input side as range(0).
BENCHMARK(BM_NcnnFamilyMobilenetDetector)->Arg(320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnFamilySqueezenet)->Arg(224)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnFamilyShufflenetDetector)->Arg(320)->Unit(benchmark::kMillisecond);
