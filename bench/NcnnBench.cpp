// One inference of each reference network on one thread: a fresh extractor, the stored input,
// every stored output extracted (as the model handlers run them).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <ncnn/net.h>

#include "NcnnFixture.h"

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
  for (auto _ : state) {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ex.input(shapes[0].name.c_str(), input);
    for (size_t i = 1; i < shapes.size(); i++) {
      ncnn::Mat out;
      if (ex.extract(shapes[i].name.c_str(), out) != 0) {
        state.SkipWithError("extract failed");
        return;
      }
      benchmark::DoNotOptimize(out.data);
    }
  }
}

void BM_NcnnDetectorScrfd(benchmark::State& state) { runNetwork(state, "scrfd_astronaut"); }
void BM_NcnnParserPPLiteSeg(benchmark::State& state) { runNetwork(state, "parser_astronaut"); }
void BM_NcnnLandmarkSimcc(benchmark::State& state) { runNetwork(state, "landmark_simcc"); }

}  // namespace

BENCHMARK(BM_NcnnDetectorScrfd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnParserPPLiteSeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcnnLandmarkSimcc)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
