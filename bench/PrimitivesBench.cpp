/*
 * Times the picture warps and the skin filter on one random, blurred picture that is built on
 * first use and shared by the benchmarks. Each picture-warp benchmark sets up its own destination
 * and landmark index maps before its loop, so that work stays out of the measured time. Nothing is
 * reset between iterations: every pass repeats the same call on the same buffers.
 */
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "ImageProcess.h"

// A 2-megapixel portrait-sized picture (1632 x 1224) with smooth, skin-like texture.
namespace {

constexpr int kCols = 1632;
constexpr int kRows = 1224;

const cv::Mat& picture() {
  static const cv::Mat pic = [] {
    cv::Mat m(kRows, kCols, CV_8UC3);
    // The upper bound is exclusive, so channel values run from 60 to 219 before the blur. OpenCV's
    // default generator is not seeded here.
    cv::randu(m, 60, 220);
    // With sigma 0, OpenCV derives it from the kernel size: 0.3 * ((7 - 1) * 0.5 - 1) + 0.8 = 1.4.
    cv::GaussianBlur(m, m, cv::Size(7, 7), 0);
    return m;
  }();
  return pic;
}

LandmarkList faceLandmarks() {
  LandmarkList pts;
  for (int i = 0; i < 134; ++i)
    pts.emplace_back(500 + (i * 37) % 640 + 0.3, 300 + (i * 53) % 620 + 0.6);
  return pts;
}

struct Targets {
  // Copying a cv::Mat shares its pixels, so a write through src would change the picture for every
  // later benchmark; dst is a deep copy.
  cv::Mat src = picture();
  cv::Mat dst = picture().clone();
  cv::Mat srcMap = buildLandmarkIndexMap(picture().size(), faceLandmarks());
  // Members initialize in declaration order, so srcMap must stay above dstMap.
  cv::Mat dstMap = srcMap.clone();
};

// 80 pairs of 800-pixel segments: rows 400..479 from x 400, or columns 400..479 from y 200.
void segments(bool alongRows, std::vector<cv::Point2d>& starts, std::vector<cv::Point2d>& ends) {
  for (int k = 0; k < 80; ++k) {
    if (alongRows) {
      starts.emplace_back(400, 400 + k);
      ends.emplace_back(1200, 400 + k);
    } else {
      starts.emplace_back(400 + k, 200);
      ends.emplace_back(400 + k, 1000);
    }
  }
}

}  // namespace

static void BM_localScalingWarpCircle_r150(benchmark::State& state) {
  Targets t;
  for (auto _ : state) {
    localScalingWarpCircle(t.src, t.dst, t.srcMap, t.dstMap, {800.4, 600.7}, 150.f, 40.f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_localScalingWarpCircle_r150)->Unit(benchmark::kMillisecond);

static void BM_localTranslationWarp_r150(benchmark::State& state) {
  Targets t;
  for (auto _ : state) {
    localTranslationWarp(t.src, t.dst, t.srcMap, t.dstMap, 800.4f, 600.7f, 830.f, 620.f, 150.f,
                         80.f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_localTranslationWarp_r150)->Unit(benchmark::kMillisecond);

static void BM_localScalingWarpRow_80x800(benchmark::State& state) {
  Targets t;
  std::vector<cv::Point2d> starts, ends;
  segments(true, starts, ends);
  for (auto _ : state) {
    localScalingWarpRow(t.src, t.dst, t.srcMap, t.dstMap, starts, ends, 30.f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_localScalingWarpRow_80x800)->Unit(benchmark::kMillisecond);

static void BM_localScalingWarpCol_80x800(benchmark::State& state) {
  Targets t;
  std::vector<cv::Point2d> starts, ends;
  segments(false, starts, ends);
  for (auto _ : state) {
    localScalingWarpCol(t.src, t.dst, t.srcMap, t.dstMap, starts, ends, 30.f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_localScalingWarpCol_80x800)->Unit(benchmark::kMillisecond);

static void BM_localScalingWarpColLayer_80x800(benchmark::State& state) {
  Targets t;
  const cv::Mat layer(picture().size(), CV_8UC1, cv::Scalar(7));
  cv::Mat outLayer = layer.clone();
  std::vector<cv::Point2d> starts, ends;
  segments(false, starts, ends);
  for (auto _ : state) {
    localScalingWarpColLayer(t.src, t.dst, t.srcMap, t.dstMap, layer, outLayer, starts, ends, 30.f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_localScalingWarpColLayer_80x800)->Unit(benchmark::kMillisecond);

static void BM_localTranslationWarpLandmarks_r150(benchmark::State& state) {
  const LandmarkList pts = faceLandmarks();
  for (auto _ : state) {
    // A fresh copy gives each iteration the same starting points; its cost is part of the measured
    // time.
    LandmarkList moved = pts;
    benchmark::DoNotOptimize(localTranslationWarpLandmarks(picture(), moved, 800.4f, 600.7f, 800.4f,
                                                           640.f, 150.f, 60.f));
  }
}
BENCHMARK(BM_localTranslationWarpLandmarks_r150)->Unit(benchmark::kMillisecond);

static void BM_skinBuffing(benchmark::State& state) {
  const cv::Mat& src = picture();
  // Allocated up front because only raw pointers are passed on, without a row stride: 1632 * 1224
  // * 3 bytes in adjacent rows.
  cv::Mat dst(src.size(), src.type());
  for (auto _ : state) {
    skinBuffing(src.data, dst.data, src.cols, src.rows, 3, 2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_skinBuffing)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same filter (r = 13 for this size) in one band on one thread.
static void BM_skinBuffing_oneThread(benchmark::State& state) {
  const cv::Mat& src = picture();
  cv::Mat dst(src.size(), src.type());
  // Integer division: 1224 / 100 + 1 = 13.
  const int r = std::min(src.cols, src.rows) / 100 + 1;
  for (auto _ : state) {
    meanVarianceFilterBands(src.data, dst.data, src.cols, src.rows, 3, r, 2, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_skinBuffing_oneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
