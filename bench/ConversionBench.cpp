// Picture conversion between engine and canvas at the largest size the window shows
// (2 megapixels, 1728 x 1152), each way, beside a plain copy of the 6 MB of BGR pixels that
// bounds what a conversion can cost.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>

#include "ImageConversion.h"

namespace {

constexpr int kWidth = 1728;
constexpr int kHeight = 1152;
constexpr size_t kBgrBytes = size_t(kWidth) * kHeight * 3;

cv::Mat picture() {
  cv::Mat m(kHeight, kWidth, CV_8UC3);
  cv::RNG(1).fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// Sets OpenCV's thread count for one benchmark (0 keeps the default) and restores it.
class OpenCvThreads {
 public:
  explicit OpenCvThreads(int threads) : saved_(cv::getNumThreads()) {
    if (threads > 0) cv::setNumThreads(threads);
  }
  ~OpenCvThreads() { cv::setNumThreads(saved_); }

 private:
  int saved_;
};

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBgrBytes));
}

}  // namespace

// Argument: OpenCV's worker threads (0 its default, 1 the calling thread alone).
static void BM_matToImage2MP(benchmark::State& state) {
  const OpenCvThreads threads(int(state.range(0)));
  const cv::Mat m = picture();
  for (auto _ : state) benchmark::DoNotOptimize(mainwindow::matToImage(m));
  setBytes(state);
}
BENCHMARK(BM_matToImage2MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_imageToMat2MP(benchmark::State& state) {
  const OpenCvThreads threads(int(state.range(0)));
  const QImage image = mainwindow::matToImage(picture());
  for (auto _ : state) benchmark::DoNotOptimize(mainwindow::imageToMat(image));
  setBytes(state);
}
BENCHMARK(BM_imageToMat2MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit: 6 MB copied into a fresh buffer (as each conversion allocates its result) and
// into one that is reused.
static void BM_memcpy6MBFreshBuffer(benchmark::State& state) {
  const cv::Mat m = picture();
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> out(new unsigned char[kBgrBytes]);
    std::memcpy(out.get(), m.data, kBgrBytes);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}
BENCHMARK(BM_memcpy6MBFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_memcpy6MBReusedBuffer(benchmark::State& state) {
  const cv::Mat m = picture();
  std::unique_ptr<unsigned char[]> out(new unsigned char[kBgrBytes]);
  for (auto _ : state) {
    std::memcpy(out.get(), m.data, kBgrBytes);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}
BENCHMARK(BM_memcpy6MBReusedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
