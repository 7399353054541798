// The Net / Extractor / Mat behaviour the model handlers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include <ncnn/allocator.h>
#include <ncnn/net.h>

#include "NcnnFixture.h"
#include "NcnnTestNet.h"
#include "SharedData.h"

namespace pelmar::test {
namespace {

TEST(NcnnMat, ChannelsAreAlignedAndViewsShareData) {
  ncnn::Mat m(3, 3, 2);
  EXPECT_EQ(m.dims, 3);
  EXPECT_EQ(m.cstep, 12u);  // 9 floats rounded up to 16 bytes
  EXPECT_EQ(m.total(), 24u);
  m.fill(1.5f);
  float* c1 = m.channel(1);
  EXPECT_EQ(c1, static_cast<float*>(m.data) + 12);
  c1[4] = 7.f;
  EXPECT_EQ(m.channel(1).row(1)[1], 7.f);
  ncnn::Mat copy = m.clone();
  copy.channel(1)[4] = 0.f;
  EXPECT_EQ(m.channel(1)[4], 7.f);
  // Flattening skips the padding.
  ncnn::Mat flat = m.reshape(18);
  ASSERT_EQ(flat.w, 18);
  EXPECT_EQ(flat[9 + 4], 7.f);
  ncnn::Mat back = flat.reshape(3, 3, 2);
  EXPECT_EQ(back.cstep, 12u);
  EXPECT_EQ(back.channel(1)[4], 7.f);
  EXPECT_TRUE(m.reshape(5).empty());  // wrong element count
  ncnn::Mat e;
  EXPECT_TRUE(e.empty());
  e.create(4, 2);
  EXPECT_EQ(e.dims, 2);
  EXPECT_EQ(e.cstep, 8u);
}

TEST(NcnnMat, FromPixelsConvertsAndNormalises) {
  // Two BGR pixels: (10, 20, 30) and (40, 50, 60).
  const unsigned char bgr[] = {10, 20, 30, 40, 50, 60};
  ncnn::Mat rgb = ncnn::Mat::from_pixels(bgr, ncnn::Mat::PIXEL_BGR2RGB, 2, 1);
  ASSERT_EQ(rgb.c, 3);
  EXPECT_EQ(valuesOf(rgb), (std::vector<float>{30, 60, 20, 50, 10, 40}));
  ncnn::Mat same = ncnn::Mat::from_pixels(bgr, ncnn::Mat::PIXEL_BGR, 2, 1);
  EXPECT_EQ(valuesOf(same), (std::vector<float>{10, 40, 20, 50, 30, 60}));
  ncnn::Mat gray = ncnn::Mat::from_pixels(bgr, ncnn::Mat::PIXEL_BGR2GRAY, 2, 1);
  ASSERT_EQ(gray.c, 1);
  EXPECT_NEAR(gray[0], 0.299f * 30 + 0.587f * 20 + 0.114f * 10, 1e-3);

  const float mean[3] = {127.5f, 127.5f, 127.5f};
  const float norm[3] = {1 / 128.f, 1 / 128.f, 1 / 128.f};
  rgb.substract_mean_normalize(mean, norm);
  EXPECT_FLOAT_EQ(rgb.channel(0)[0], (30 - 127.5f) / 128.f);
  EXPECT_FLOAT_EQ(rgb.channel(2)[1], (40 - 127.5f) / 128.f);

  // Resizing a uniform picture keeps it uniform; the target size is honoured.
  std::vector<unsigned char> flat(7 * 5 * 3, 200);
  ncnn::Mat r = ncnn::Mat::from_pixels_resize(flat.data(), ncnn::Mat::PIXEL_BGR2RGB, 7, 5, 16, 9);
  EXPECT_EQ(r.w, 16);
  EXPECT_EQ(r.h, 9);
  for (float v : valuesOf(r)) EXPECT_EQ(v, 200.f);
}

TEST(NcnnNet, NamesAndDeclaredShapes) {
  TempDir dir;
  const std::string param =
      dir.write("n.param", paramText({"Input in 0 1 data 0=4 1=3 2=2", "Split s 1 2 data a b",
                                      "ReLU r 1 1 a ra -23330=4,3,4,3,2", "Sigmoid g 1 1 b sb"}));
  const std::string bin = dir.write("n.bin", std::vector<unsigned char>{});
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
  ASSERT_EQ(net.input_names().size(), 1u);
  EXPECT_STREQ(net.input_names()[0], "data");
  ASSERT_EQ(net.output_names().size(), 2u);
  EXPECT_STREQ(net.output_names()[0], "ra");
  EXPECT_STREQ(net.output_names()[1], "sb");
  const std::vector<ncnn::Blob>& blobs = net.blobs();
  const ncnn::Mat& in = blobs[net.input_indexes()[0]].shape;
  EXPECT_EQ(in.w, 4);
  EXPECT_EQ(in.h, 3);
  EXPECT_EQ(in.c, 2);
  const ncnn::Mat& hinted = blobs[net.find_blob_index_by_name("ra")].shape;
  EXPECT_EQ(hinted.dims, 3);
  EXPECT_EQ(hinted.w, 4);
  const ncnn::Mat& none = blobs[net.find_blob_index_by_name("sb")].shape;
  EXPECT_EQ(none.dims, 0);
  EXPECT_EQ(none.w, 0);
  EXPECT_EQ(none.h, 0);
  EXPECT_EQ(none.c, 0);
}

TEST(NcnnNet, ShippedDetectorListsItsBlobs) {
  const std::string param = PELMAR_REQUIRE_SHARED(ncnnFixture("scrfd_astronaut").param);
  PELMAR_SKIP_IF_MISSING(param, "models/scrfd");
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0);
  ASSERT_EQ(net.input_names().size(), 1u);
  EXPECT_STREQ(net.input_names()[0], "input.1");
  std::vector<std::string> outs(net.output_names().begin(), net.output_names().end());
  std::sort(outs.begin(), outs.end());
  EXPECT_EQ(outs, (std::vector<std::string>{"bbox_16", "bbox_32", "bbox_8", "score_16", "score_32",
                                            "score_8"}));
  // No shape hints in this file: every declared shape is zero.
  for (int i : net.input_indexes()) EXPECT_EQ(net.blobs()[i].shape.w, 0);
  // Running before load_model is refused.
  ncnn::Extractor ex = net.create_extractor();
  ncnn::Mat in(320, 320, 3), out;
  in.fill(0.f);
  ex.input("input.1", in);
  EXPECT_NE(ex.extract("score_8", out), 0);
}

TEST(NcnnNet, MissingFilesFailWithTheirName) {
  ncnn::Net net;
  EXPECT_NE(net.load_param("/nonexistent/x.param"), 0);
  EXPECT_NE(std::string(net.last_error()).find("/nonexistent/x.param"), std::string::npos);
  EXPECT_NE(net.load_model("/nonexistent/x.bin"), 0);
}

// A net where one branch cannot run (its convolution expects 3 input channels, the blob has
// 1): extracting the other branch must not touch it.
TEST(NcnnExtractor, RunsOnlyWhatTheBlobNeedsAndReusesResults) {
  TempDir dir;
  Weights w;
  w.f32(std::vector<float>(27, 1.f));
  const std::string param = dir.write(
      "e.param", paramText({"Input in 0 1 data", "Split s 1 2 data a b", "ReLU r 1 1 a mid",
                            "Sigmoid g 1 1 mid good", "Convolution c 1 1 b bad 0=1 1=3 6=27"}));
  const std::string bin = dir.write("e.bin", w.bytes);
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0);
  ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
  ncnn::Extractor ex = net.create_extractor();
  ex.set_num_threads(1);
  ASSERT_EQ(ex.input("data", makeMat({4, 4, 1}, std::vector<float>(16, -1.f))), 0);
  ncnn::Mat good;
  ASSERT_EQ(ex.extract("good", good), 0);
  EXPECT_FLOAT_EQ(good[0], 0.5f);  // sigmoid(relu(-1))
  ncnn::Mat again;
  ASSERT_EQ(ex.extract("good", again), 0);
  EXPECT_EQ(again.data, good.data);  // the stored result, not a second run
  ncnn::Mat bad;
  EXPECT_NE(ex.extract("bad", bad), 0);
  EXPECT_NE(ex.extract("no such blob", bad), 0);
  EXPECT_NE(ex.input("no such blob", good), 0);

  ncnn::Extractor fresh = net.create_extractor();
  EXPECT_NE(fresh.extract("good", bad), 0);  // its input was never given
}

// A Swish layer after a convolution is applied by the convolution itself; every blob still
// reads as the file describes it, whichever is asked for first.
TEST(NcnnExtractor, SwishAfterConvolutionGivesEveryBlobItsOwnValues) {
  const std::vector<float> x = {-2.f, -0.5f, 0.5f, 3.f};
  std::vector<float> conv, relu_swish, swish;
  for (float v : x) {
    const float c = 1.5f * v + 0.25f;
    conv.push_back(c);
    swish.push_back(c / (1.f + std::exp(-c)));
    const float r = std::max(c, 0.f);
    relu_swish.push_back(r / (1.f + std::exp(-r)));
  }
  struct Case {
    const char* what;
    std::vector<std::string> layers;
    std::vector<const char*> order;  // blobs in the order they are asked for
    std::vector<std::vector<float>> want;
    bool light = true;  // light mode frees each blob once its readers have run
  };
  const std::string conv_line = "Convolution c 1 1 data mid 0=1 1=1 5=1 6=1";
  const std::vector<Case> cases = {
      {"output only", {"Input in 0 1 data", conv_line, "Swish s 1 1 mid out"}, {"out"}, {swish}},
      {"output, then intermediate kept without light mode",
       {"Input in 0 1 data", conv_line, "Swish s 1 1 mid out"},
       {"out", "mid"},
       {swish, conv},
       false},
      {"intermediate first",
       {"Input in 0 1 data", conv_line, "Swish s 1 1 mid out"},
       {"mid", "out"},
       {conv, swish}},
      {"depthwise convolution",
       {"Input in 0 1 data", "ConvolutionDepthWise c 1 1 data mid 0=1 1=1 5=1 6=1 7=1",
        "Swish s 1 1 mid out"},
       {"out"},
       {swish}},
      {"convolution with its own ReLU",
       {"Input in 0 1 data", conv_line + " 9=1", "Swish s 1 1 mid out"},
       {"out"},
       {relu_swish}},
      {"intermediate read twice",
       {"Input in 0 1 data", conv_line, "Split sp 1 2 mid m1 m2", "Swish s 1 1 m1 out",
        "Sigmoid g 1 1 m2 other"},
       {"out", "m2"},
       {swish, conv}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Weights w;
    w.f32({1.5f}).raw({0.25f});
    const std::string param = dir.write("f.param", paramText(c.layers));
    const std::string bin = dir.write("f.bin", w.bytes);
    ncnn::Net net;
    ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ex.set_light_mode(c.light);
    ASSERT_EQ(ex.input("data", makeMat({2, 2, 1}, x)), 0);
    for (size_t i = 0; i < c.order.size(); i++) {
      ncnn::Mat m;
      ASSERT_EQ(ex.extract(c.order[i], m), 0) << c.order[i];
      const std::vector<float> got = valuesOf(m);
      ASSERT_EQ(got.size(), c.want[i].size()) << c.order[i];
      for (size_t j = 0; j < got.size(); j++) EXPECT_NEAR(got[j], c.want[i][j], 1e-6) << c.order[i];
    }
  }

  // A Swish line with two inputs is not taken for one the convolution could apply: it fails
  // as it would on its own.
  TempDir dir;
  Weights w;
  w.f32({1.5f}).raw({0.25f});
  const std::string param =
      dir.write("two.param",
                paramText({"Input in 0 1 data", "Split sp 1 2 data d1 d2",
                           "Convolution c 1 1 d1 mid 0=1 1=1 5=1 6=1", "Swish s 2 1 mid d2 out"}));
  const std::string bin = dir.write("two.bin", w.bytes);
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
  ncnn::Extractor ex = net.create_extractor();
  ASSERT_EQ(ex.input("data", makeMat({2, 2, 1}, x)), 0);
  ncnn::Mat out;
  EXPECT_NE(ex.extract("out", out), 0);
}

TEST(NcnnExtractor, InputIsNotModifiedByInPlaceLayers) {
  TempDir dir;
  const std::string param =
      dir.write("i.param", paramText({"Input in 0 1 data", "ReLU r 1 1 data out"}));
  const std::string bin = dir.write("i.bin", std::vector<unsigned char>{});
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0);
  ASSERT_EQ(net.load_model(bin.c_str()), 0);
  const ncnn::Mat in = makeMat({3}, {-1, 2, -3});
  ncnn::Extractor ex = net.create_extractor();
  ex.input("data", in);
  ncnn::Mat out;
  ASSERT_EQ(ex.extract("out", out), 0);
  EXPECT_EQ(valuesOf(out), (std::vector<float>{0, 2, 0}));
  EXPECT_EQ(valuesOf(in), (std::vector<float>{-1, 2, -3}));
}

// Several threads give the single-thread result on a real network.
TEST(NcnnExtractor, ThreadCountIsHonouredWithoutChangingResults) {
  const NcnnFixture& f = ncnnFixture("scrfd_astronaut");
  const std::string param = PELMAR_REQUIRE_SHARED(f.param), bin = PELMAR_REQUIRE_SHARED(f.bin);
  const std::string dir = PELMAR_REQUIRE_SHARED("testdata/ncnn/scrfd_astronaut");
  if (param.empty() || bin.empty() || dir.empty()) GTEST_SKIP() << "shared detector missing";
  ncnn::Net net;
  ASSERT_EQ(net.load_param(param.c_str()), 0);
  ASSERT_EQ(net.load_model(bin.c_str()), 0);
  const std::vector<BlobShape> shapes = readShapes(dir + "/shapes.txt");
  const ncnn::Mat input = readTensor(dir + "/input.1.f32", shapes[0]);
  ASSERT_FALSE(input.empty());
  ncnn::Mat one, four;
  {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ex.input("input.1", input);
    ASSERT_EQ(ex.extract("bbox_8", one), 0);
  }
  {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(4);
    ex.input("input.1", input);
    ASSERT_EQ(ex.extract("bbox_8", four), 0);
  }
  EXPECT_LE(maxAbsDiff(one, four), 1e-5);
}

// A 1x1 convolution of 4 channels to 8 and a ReLU over a w x h input, loaded from files: the
// allocator tests' forward.
class PointwiseNet {
 public:
  bool load(int w, int h) {
    std::vector<float> weights(8 * 4), bias(8, 0.25f), x(size_t(w) * h * 4);
    for (size_t i = 0; i < weights.size(); i++) weights[i] = float(int(i % 7) - 3) / 8.f;
    for (size_t i = 0; i < x.size(); i++) x[i] = float(int(i % 13) - 6) / 4.f;
    const std::string param = dir_.write(
        "net.param", paramText({"Input in 0 1 in0", "Convolution c 1 1 in0 mid 0=8 1=1 5=1 6=32",
                                "ReLU r 1 1 mid out"}));
    const std::string bin = dir_.write("net.bin", Weights().f32(weights).raw(bias).bytes);
    if (net_.load_param(param.c_str()) != 0 || net_.load_model(bin.c_str()) != 0) return false;
    input_ = makeMat({w, h, 4}, x);
    return true;
  }
  std::string error() const { return net_.last_error(); }
  std::vector<float> forward() {
    ncnn::Extractor ex = net_.create_extractor();
    ex.input("in0", input_);
    ncnn::Mat out;
    EXPECT_EQ(ex.extract("out", out), 0);
    return valuesOf(out);
  }

 private:
  TempDir dir_;
  ncnn::Net net_;
  ncnn::Mat input_;
};

// A forward's blobs go back to the runtime's allocator with the extractor, which keeps them for
// the next forward until it is asked to give them back to the system.
TEST(NcnnAllocator, FreedBlobsAreKeptUntilGivenBack) {
  PointwiseNet net;
  ASSERT_TRUE(net.load(64, 64)) << net.error();
  auto forward = [&] { return net.forward(); };
  ncnn::release_idle_blocks();
  ASSERT_EQ(ncnn::idle_block_bytes(), 0u);
  const std::vector<float> first = forward();
  ASSERT_EQ(first.size(), size_t(64 * 64 * 8));
  // The 128 KB output and what the layers made on the way are idle now, not given back.
  const size_t idle = ncnn::idle_block_bytes();
  EXPECT_GE(idle, size_t(64 * 64 * 8 * 4));
  // A bound keeps at most that much.
  ncnn::release_idle_blocks(idle - 1);
  EXPECT_LE(ncnn::idle_block_bytes(), idle - 1);
  // Fresh blocks give the same values, and go back to the allocator again.
  EXPECT_EQ(forward(), first);
  EXPECT_GE(ncnn::idle_block_bytes(), size_t(64 * 64 * 8 * 4));
  EXPECT_GT(ncnn::release_idle_blocks(), 0u);
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u);
  EXPECT_EQ(ncnn::release_idle_blocks(), 0u);
  EXPECT_EQ(forward(), first);
}

// Blocks kept for reuse (64 KB and more: a megabyte and more at a huge page's boundary) are
// mapped on their own: given back, all of their pages go back to the system at once, leaving
// nothing in the C library's heap, which then needs no trim.
TEST(NcnnAllocator, KeptBlocksGoBackToTheSystemWhole) {
  for (const size_t size : {size_t(3) << 20, size_t(100) << 10, size_t(64) << 10}) {
    SCOPED_TRACE(size);
    ncnn::release_idle_blocks();
    const size_t before = ncnn::mapped_block_bytes();
    void* block = ncnn::fastMalloc(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_GE(ncnn::mapped_block_bytes(), before + size);
    std::memset(block, 0x33, size);
    ncnn::fastFree(block);  // idle now, still the runtime's
    EXPECT_GE(ncnn::mapped_block_bytes(), before + size);
    EXPECT_GE(ncnn::release_idle_blocks(), size);
    EXPECT_EQ(ncnn::mapped_block_bytes(), before);
  }
  // Smaller blocks are never kept: they stay with the C library.
  const size_t before = ncnn::mapped_block_bytes();
  void* small = ncnn::fastMalloc((size_t(64) << 10) - 1);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(ncnn::mapped_block_bytes(), before);
  ncnn::fastFree(small);
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u);
}

// A block given back and made again from the size reported is the block it was: the same
// usable size (idle once freed) and as many bytes mapped, at sizes either side of the megabyte,
// where the blocks' mappings change kind.
TEST(NcnnAllocator, ABlockMadeAgainHasTheSizeItWasGivenBackWith) {
  const size_t mb = size_t(1) << 20;
  for (const size_t asked : {size_t(64) << 10, size_t(100) << 10, mb - 4096, mb - 128, mb - 127,
                             mb - 64, mb - 1, mb, size_t(3) << 20}) {
    SCOPED_TRACE(asked);
    ncnn::release_idle_blocks();
    const size_t before = ncnn::mapped_block_bytes();
    ncnn::fastFree(ncnn::fastMalloc(asked));
    const size_t mapped = ncnn::mapped_block_bytes() - before;
    std::vector<size_t> sizes;
    ncnn::release_idle_blocks(0, &sizes);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GE(sizes[0], asked);
    const std::vector<void*> made = ncnn::fresh_blocks(sizes);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_NE(made[0], nullptr);
    EXPECT_EQ(ncnn::mapped_block_bytes() - before, mapped);
    ncnn::fastFree(made[0]);
    EXPECT_EQ(ncnn::idle_block_bytes(), sizes[0]);
    ncnn::release_idle_blocks();
    EXPECT_EQ(ncnn::mapped_block_bytes(), before);
  }
}

// A caller that gives the blocks back after a run can have the same blocks made again before
// the next one (written ahead, on any thread): the run then takes no block anew.
TEST(NcnnAllocator, BlocksGivenBackCanBeMadeAgainForTheNextRun) {
  PointwiseNet net;
  ASSERT_TRUE(net.load(96, 80)) << net.error();
  auto forward = [&] { return net.forward(); };
  ncnn::release_idle_blocks();
  const std::vector<float> first = forward();
  const size_t idle = ncnn::idle_block_bytes();
  ASSERT_GE(idle, size_t(96 * 80 * 8 * 4));
  std::vector<size_t> sizes;
  EXPECT_EQ(ncnn::release_idle_blocks(0, &sizes), idle);
  size_t total = 0;
  for (size_t s : sizes) total += s;
  EXPECT_EQ(total, idle);
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u);

  // An idle block of another caller is left where it is, though it would fit.
  ASSERT_FALSE(sizes.empty());
  void* other = ncnn::fastMalloc(sizes.front());
  ncnn::fastFree(other);
  const size_t before = ncnn::idle_block_bytes();
  ASSERT_GT(before, 0u);
  const std::vector<void*> made = ncnn::fresh_blocks(sizes);
  ASSERT_EQ(made.size(), sizes.size());
  EXPECT_EQ(ncnn::idle_block_bytes(), before);
  std::thread writer([&] {
    for (size_t i = 0; i < made.size(); ++i) {
      ASSERT_NE(made[i], nullptr);
      EXPECT_NE(made[i], other);
      std::memset(made[i], 0x5a, sizes[i]);  // all of the size is the caller's
      ncnn::fastFree(made[i]);
    }
  });
  writer.join();
  EXPECT_EQ(ncnn::idle_block_bytes(), before + idle);
  // The run finds every block it needs among them, and computes the same.
  EXPECT_EQ(forward(), first);
  EXPECT_EQ(ncnn::idle_block_bytes(), before + idle);
  ncnn::release_idle_blocks();
}

}  // namespace
}  // namespace pelmar::test
