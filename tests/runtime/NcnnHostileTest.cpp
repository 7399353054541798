// Damaged copies of the shipped network files: each must fail to load with a message naming
// the file, or load cleanly; never crash or read out of bounds (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include <ncnn/net.h>

#include "HeapPeak.h"
#include "NcnnFixture.h"
#include "NcnnTestNet.h"
#include "SharedData.h"
#include "layer/gemm.h"

namespace pelmar::test {
namespace {

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

struct Files {
  std::string param, bin;
  std::vector<unsigned char> paramBytes, binBytes;
};

bool loadShared(const char* fixture, Files* f) {
  const NcnnFixture& fx = ncnnFixture(fixture);
  f->param = PELMAR_REQUIRE_SHARED(fx.param);
  f->bin = PELMAR_REQUIRE_SHARED(fx.bin);
  if (f->param.empty() || f->bin.empty()) return false;
  f->paramBytes = readFile(f->param);
  f->binBytes = readFile(f->bin);
  return !f->paramBytes.empty() && !f->binBytes.empty();
}

#define REQUIRE_FILES(fixture, files)                                                 \
  Files files;                                                                        \
  if (!loadShared(fixture, &files))                                                   \
    GTEST_SKIP() << "shared network files missing for " << fixture << " (looked in '" \
                 << sharedDir() << "')";

// Loads a damaged param (with the intact bin) or a damaged bin (with the intact param).
int loadPair(const std::string& param, const std::string& bin, std::string* error) {
  ncnn::Net net;
  int r = net.load_param(param.c_str());
  if (r == 0) r = net.load_model(bin.c_str());
  *error = net.last_error();
  return r;
}

TEST(NcnnHostileFiles, TruncatedFilesFailNamingTheFile) {
  REQUIRE_FILES("scrfd_astronaut", f);
  TempDir dir;
  for (double frac : {0.0, 0.001, 0.3, 0.7, 0.999}) {
    SCOPED_TRACE(frac);
    const size_t pn = size_t(f.paramBytes.size() * frac);
    const std::string p = dir.write(
        "cut.param", std::vector<unsigned char>(f.paramBytes.begin(), f.paramBytes.begin() + pn));
    std::string err;
    EXPECT_NE(loadPair(p, f.bin, &err), 0);
    EXPECT_NE(err.find(p), std::string::npos) << err;

    const size_t bn = std::min(size_t(f.binBytes.size() * frac), f.binBytes.size() - 1);
    const std::string b = dir.write(
        "cut.bin", std::vector<unsigned char>(f.binBytes.begin(), f.binBytes.begin() + bn));
    EXPECT_NE(loadPair(f.param, b, &err), 0);
    EXPECT_NE(err.find(b), std::string::npos) << err;
  }
}

TEST(NcnnHostileFiles, WrongHeaderLinesAndTagsFail) {
  REQUIRE_FILES("scrfd_astronaut", f);
  TempDir dir;
  const std::string text(f.paramBytes.begin(), f.paramBytes.end());
  const size_t firstLine = text.find('\n'), secondLine = text.find('\n', firstLine + 1);
  const std::string body = text.substr(secondLine + 1);
  struct Bad {
    const char* what;
    std::string text;
    const char* message;
  } bads[] = {
      {"magic", "7767518\n" + text.substr(firstLine + 1), "magic"},
      {"layer count too high", "7767517\n999 124\n" + body, "file ends"},
      {"blob count too low", "7767517\n115 3\n" + body, "more blobs"},
      {"negative counts", "7767517\n-5 124\n" + body, "implausible"},
      {"unknown layer type",
       "7767517\n115 124\nInput input.1 0 1 input.1\nFancyConv c 1 1 input.1 x 0=1\n", "FancyConv"},
      {"malformed parameter", text.substr(0, secondLine + 1) + "Input input.1 0 1 input.1 0=abc\n",
       "bad parameter"},
      {"array count mismatch",
       text.substr(0, secondLine + 1) + "Input input.1 0 1 input.1 -23300=3,1,2\n", "array"},
      {"blob used before produced", "7767517\n1 2\nReLU r 1 1 ghost out\n", "ghost"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.what);
    const std::string p = dir.write("bad.param", b.text);
    std::string err;
    EXPECT_NE(loadPair(p, f.bin, &err), 0);
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
  }

  // The first weight blob's storage tag replaced by one no exporter writes.
  std::vector<unsigned char> bin = f.binBytes;
  bin[0] = 0xEF, bin[1] = 0xBE, bin[2] = 0xAD, bin[3] = 0xDE;
  std::string err;
  const std::string b = dir.write("tag.bin", bin);
  EXPECT_NE(loadPair(f.param, b, &err), 0);
  EXPECT_NE(err.find(b), std::string::npos) << err;
  // Extra bytes after the last weight mean the files do not belong together.
  bin = f.binBytes;
  bin.insert(bin.end(), {1, 2, 3, 4});
  const std::string longer = dir.write("long.bin", bin);
  EXPECT_NE(loadPair(f.param, longer, &err), 0);
}

// Random byte damage: either an error or a clean load; a network that loads also runs (or
// refuses to run) without touching memory it does not own.
TEST(NcnnHostileFiles, RandomCorruptionNeverCrashes) {
  REQUIRE_FILES("scrfd_astronaut", f);
  TempDir dir;
  std::mt19937 rng(12345);
  ncnn::Mat input(64, 64, 3);
  input.fill(0.1f);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 40; round++) {
    const bool damageParam = round % 2 == 0;
    std::vector<unsigned char> bytes = damageParam ? f.paramBytes : f.binBytes;
    const int hits = 1 + int(rng() % 8);
    for (int i = 0; i < hits; i++) {
      const size_t at = rng() % bytes.size();
      // Param damage favours characters that keep the text plausible.
      static const char kChars[] = "0123456789-=., \n\tazAZ";
      bytes[at] = damageParam ? kChars[rng() % (sizeof(kChars) - 1)] : (unsigned char)(rng());
    }
    const std::string p = damageParam ? dir.write("r.param", bytes) : f.param;
    const std::string b = damageParam ? f.bin : dir.write("r.bin", bytes);
    ncnn::Net net;
    if (net.load_param(p.c_str()) != 0 || net.load_model(b.c_str()) != 0) {
      EXPECT_STRNE(net.last_error(), "");
      refused++;
      continue;
    }
    loaded++;
    if (net.input_names().empty() || net.output_names().empty()) continue;
    ncnn::Extractor ex = net.create_extractor();
    ex.input(net.input_names()[0], input);
    ncnn::Mat out;
    ex.extract(net.output_names()[0], out);
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(loaded + refused, 40);
}

// A hand-written network "Input in 0 1 in" + layers, loaded and run on one input: the first
// step that failed ("" when none did), the error text and the output blob "out".
struct NetRun {
  std::string failed;
  std::string error;
  ncnn::Mat out;
};

NetRun runNet(const std::vector<std::string>& layers, const ncnn::Mat& in,
              const Weights& weights = Weights()) {
  TempDir dir;
  std::vector<std::string> lines{"Input input 0 1 in"};
  lines.insert(lines.end(), layers.begin(), layers.end());
  const std::string param = dir.write("net.param", paramText(lines));
  const std::string bin = dir.write("net.bin", weights.bytes);
  NetRun r;
  ncnn::Net net;
  if (net.load_param(param.c_str()) != 0) {
    r.failed = "load";
  } else if (net.load_model(bin.c_str()) != 0) {
    r.failed = "weights";
  } else {
    ncnn::Extractor ex = net.create_extractor();
    ex.input("in", in);
    if (ex.extract("out", r.out) != 0) r.failed = "extract";
  }
  r.error = net.last_error();
  return r;
}

ncnn::Mat filled(int w, int h, int c, float v) {
  ncnn::Mat m(w, h, c);
  m.fill(v);
  return m;
}

// A float where the layer reads an int converts only when an int can hold it; NaN and
// infinity are never parameters.
TEST(NcnnHostileFiles, FloatParametersOutOfIntRangeFail) {
  struct Case {
    const char* line;
    const char* failure;  // in the error text; null: loads
  } cases[] = {
      {"Input n 0 0 1=1e34", "out of range"},
      {"Input n 0 0 0=-3e9", "out of range"},
      {"Input n 0 0 0=2147483648.0", "out of range"},
      {"Input n 0 0 0=nan(e)", "malformed number"},
      {"Input n 0 0 0=-nan(e)", "malformed number"},
      {"Input n 0 0 -23300=2,1.0,nan(e)", "malformed array element"},
      {"Input n 0 0 0=2147483520.0", nullptr},  // the largest float below 2^31
      {"Input n 0 0 0=8.75", nullptr},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string p = dir.write("f.param", paramText({"Input input 0 1 in", c.line}));
    ncnn::Net net;
    const int r = net.load_param(p.c_str());
    if (!c.failure) {
      EXPECT_EQ(r, 0) << net.last_error();
      continue;
    }
    EXPECT_NE(r, 0);
    EXPECT_NE(std::string(net.last_error()).find(c.failure), std::string::npos) << net.last_error();
    EXPECT_NE(std::string(net.last_error()).find(p), std::string::npos) << net.last_error();
  }
}

// Average pooling with a stride that puts every window but the first wholly past an 8 x 8 input
// (into the tail that pads the last window): those count no pixel and give 0, with and without
// the padding counted.
TEST(NcnnHostileFiles, PoolingWindowsWhollyOutsideTheInputCountNothing) {
  ncnn::Mat in(8, 8, 1);
  for (int i = 0; i < 64; i++) in[i] = float(i + 1);
  for (const char* countPad : {"6=0", "6=1"}) {
    SCOPED_TRACE(countPad);
    const NetRun r = runNet({std::string("Pooling p 1 1 in out 0=1 1=1 2=65172 ") + countPad}, in);
    ASSERT_EQ(r.failed, "") << r.error;
    EXPECT_EQ(shapeOf(r.out), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(valuesOf(r.out), (std::vector<float>{1, 0, 0, 0}));
  }
}

// A resize of no input, of two, or with two outputs (a damaged .param) fails whether its
// output is asked for whole or band by band; the bands never read an input that is not there.
TEST(NcnnHostileFiles, ResizesOfOtherThanOneInputAndOutputFailBandByBandToo) {
  const char* lines[] = {"Interp rs 0 1 out 0=2 3=8 4=8", "Interp rs 2 1 in in out 0=2 3=8 4=8",
                         "Interp rs 1 2 in out other 0=2 3=8 4=8"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    TempDir dir;
    const std::string param = dir.write("net.param", paramText({"Input input 0 1 in", line}));
    const std::string bin = dir.write("net.bin", std::vector<unsigned char>());
    ncnn::Net net;
    ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
    const ncnn::Mat in = filled(4, 4, 2, 1.f);
    {
      ncnn::Extractor ex = net.create_extractor();
      ASSERT_EQ(ex.input("in", in), 0);
      ncnn::Mat out;
      EXPECT_NE(ex.extract("out", out), 0);
    }
    ncnn::Extractor ex = net.create_extractor();
    ASSERT_EQ(ex.input("in", in), 0);
    int taken = 0;
    EXPECT_NE(ex.extract_rows("out",
                              [&taken](const ncnn::Mat&, int) {
                                taken++;
                                return 0;
                              }),
              0);
    EXPECT_EQ(taken, 0);
  }
}

// NaN in, NaN out through the exponential of every kernel level: a NaN weight in a damaged .bin
// under a sigmoid, and NaN inputs of Sigmoid and Swish at places the 16-lane, 8-lane and
// scalar loops each reach.
TEST(NcnnHostileFiles, NanThroughTheExponentialStaysNan) {
  const int n = 37;
  ncnn::Mat in(n, 1, 1);
  for (int i = 0; i < n; i++) in[i] = 0.25f * float(i - 18);
  const std::vector<int> nanAt = {0, 17, 20, 36};
  for (int i : nanAt) in[i] = std::nanf("");
  Weights nanWeight;
  nanWeight.f32({std::nanf("")}).raw({0.f});
  for (int level = 0; level <= std::max(1, ncnn::simd_max_level()); level++) {
    SCOPED_TRACE("kernel level " + std::to_string(level));
    ncnn::set_simd_level(level);
    for (const bool swish : {false, true}) {
      SCOPED_TRACE(swish ? "Swish" : "Sigmoid");
      const NetRun r = runNet({swish ? "Swish s 1 1 in out" : "Sigmoid s 1 1 in out"}, in);
      ASSERT_EQ(r.failed, "") << r.error;
      const std::vector<float> got = valuesOf(r.out);
      ASSERT_EQ(got.size(), size_t(n));
      for (int i = 0; i < n; i++) {
        const bool isNan = std::find(nanAt.begin(), nanAt.end(), i) != nanAt.end();
        const float x = in[i], sig = 1.f / (1.f + std::exp(-x));
        if (isNan)
          EXPECT_TRUE(std::isnan(got[i])) << "element " << i << ": " << got[i];
        else
          EXPECT_NEAR(got[i], swish ? x * sig : sig, 1e-5f) << "element " << i;
      }
    }
    const NetRun conv =
        runNet({"Convolution c 1 1 in out 0=1 1=1 5=1 6=1 9=4"}, filled(n, 1, 1, 1.f), nanWeight);
    ASSERT_EQ(conv.failed, "") << conv.error;
    for (float v : valuesOf(conv.out)) EXPECT_TRUE(std::isnan(v)) << v;
  }
  ncnn::set_simd_enabled(true);
}

// One parameter that would make a layer's output gigabytes fails at load or at the first
// extract instead of allocating and filling it.
TEST(NcnnHostileFiles, LayerOutputsFromParametersAreBounded) {
  struct Case {
    const char* what;
    const char* line;
    ncnn::Mat in;
    const char* failed;  // "load" or "extract"
  } cases[] = {
      {"pooling pads (900 MB)", "Pooling p 1 1 in out 0=1 1=2 2=8 3=60000", filled(8, 8, 1, 1.f),
       "extract"},
      {"max pooling pads (1 GB)", "Pooling p 1 1 in out 0=0 1=1 2=2 3=16000 5=1",
       filled(8, 8, 1, 1.f), "extract"},
      {"pooling kernel as large as the input, padded (17 G taps)",
       "Pooling p 1 1 in out 0=1 1=256 2=1 3=255", filled(256, 256, 1, 1.f), "extract"},
      {"adaptive pooling size", "Pooling p 1 1 in out 0=1 7=1 8=100000 18=100000",
       filled(8, 8, 1, 1.f), "load"},
      {"interp output width (2 GB)", "Interp i 1 1 in out 0=1 3=1 4=536870911",
       filled(8, 8, 1, 1.f), "load"},
      {"interp scale past an int", "Interp i 1 1 in out 0=1 1=1.0 2=65536.0",
       filled(65536, 1, 1, 1.f), "extract"},
      {"interp scale (1 GB)", "Interp i 1 1 in out 0=2 1=64.0 2=64.0", filled(64, 64, 16, 1.f),
       "extract"},
      {"padding sides (1.6 GB)", "Padding p 1 1 in out 0=10000 1=10000 2=10000 3=10000",
       filled(8, 8, 1, 1.f), "extract"},
      {"padding channels (1 GB)", "Padding p 1 1 in out 7=30000 8=30000", filled(64, 64, 1, 1.f),
       "extract"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NetRun r = runNet({c.line}, c.in);
    EXPECT_EQ(r.failed, c.failed) << r.error;
    if (r.failed == "load") {
      EXPECT_NE(r.error, "");
    }
  }
  // Outputs of a real network's size still come out, and a kernel over the whole input.
  const NetRun global = runNet({"Pooling p 1 1 in out 0=1 1=256 2=1"}, filled(256, 256, 4, 3.f));
  ASSERT_EQ(global.failed, "") << global.error;
  EXPECT_EQ(valuesOf(global.out), (std::vector<float>{3, 3, 3, 3}));

  const NetRun grown =
      runNet({"Padding p 1 1 in out 0=256 1=256 2=256 3=256 4=1"}, filled(8, 8, 3, 2.f));
  ASSERT_EQ(grown.failed, "") << grown.error;
  EXPECT_EQ(shapeOf(grown.out), (std::vector<int>{520, 520, 3}));
}

// The convolution family's output size comes from pads, dilation, stride and output padding:
// a model of a hundred bytes must not make gigabytes. Each fails at load or at the first
// extract, holding little memory on the way; outputs of a real network's size still come out.
TEST(NcnnHostileFiles, ConvolutionFamilyOutputsAreBounded) {
  const Weights one = Weights().f32({1.f});
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    ncnn::Mat in;
    const char* failed;
    Weights weights;
  } cases[] = {
      {"convolution pads (1.9 GB)",
       {"Convolution c 1 1 in out 0=1 1=1 4=11000 6=1"},
       filled(8, 8, 1, 1.f),
       "extract",
       one},
      {"depthwise convolution pads (1.9 GB)",
       {"ConvolutionDepthWise c 1 1 in out 0=1 1=1 4=11000 6=1 7=1"},
       filled(8, 8, 1, 1.f),
       "extract",
       one},
      {"convolution pads on one side only (1 GB)",
       {"Convolution c 1 1 in out 0=1 1=1 4=0 15=65536 14=0 16=4000 6=1"},
       filled(8, 8, 1, 1.f),
       "extract",
       one},
      {"deconvolution stride (0.9 GB)",
       {"Deconvolution d 1 1 in out 0=1 1=1 3=1024 6=1"},
       filled(16, 16, 1, 1.f),
       "extract",
       one},
      {"deconvolution dilation (1 GB)",
       {"Deconvolution d 1 1 in out 0=1 1=2 2=1024 3=1024 6=4"},
       filled(16, 16, 1, 1.f),
       "extract",
       Weights().f32({1, 1, 1, 1})},
      {"depthwise deconvolution stride (0.9 GB)",
       {"DeconvolutionDepthWise d 1 1 in out 0=1 1=1 3=1024 6=1 7=1"},
       filled(16, 16, 1, 1.f),
       "extract",
       one},
      // A 129 x 129 output whose bands would each copy 1024 rows of the padded input.
      {"large stride over large pads (0.5 GB per band)",
       {"Convolution c 1 1 in out 0=1 1=1 3=1024 4=65536 6=1"},
       filled(8, 8, 1, 1.f),
       "extract",
       one},
      {"two layers, the second from the first's padded output (5.7 GB)",
       {"Convolution c 1 1 in c 0=1 1=1 4=6000 6=1", "Convolution d 1 1 c out 0=1 1=1 4=6000 6=1"},
       filled(8, 8, 1, 1.f),
       "extract",
       Weights().f32({1.f}).f32({1.f})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeapPeak heap;
    const NetRun r = runNet(c.lines, c.in, c.weights);
    EXPECT_EQ(r.failed, c.failed) << r.error;
    EXPECT_LT(heap.peakBytes(), 100LL << 20) << HeapPeak::method();
  }
  // A shipped network's sizes: 512 x 512 outputs of 16 channels from padded and transposed
  // layers.
  const NetRun conv = runNet({"Convolution c 1 1 in out 0=16 1=1 4=1 6=16"},
                             filled(510, 510, 1, 1.f), Weights().f32(std::vector<float>(16, 1.f)));
  ASSERT_EQ(conv.failed, "") << conv.error;
  EXPECT_EQ(shapeOf(conv.out), (std::vector<int>{512, 512, 16}));
  const NetRun up = runNet({"Deconvolution d 1 1 in out 0=16 1=2 3=2 6=64"},
                           filled(256, 256, 1, 1.f), Weights().f32(std::vector<float>(64, 1.f)));
  ASSERT_EQ(up.failed, "") << up.error;
  EXPECT_EQ(shapeOf(up.out), (std::vector<int>{512, 512, 16}));
}

}  // namespace
}  // namespace pelmar::test
