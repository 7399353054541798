/*
 * Times pointsBoundingRect on 134 generated points, which are built before the loop so that only
 * the call is measured.
 */
#include <benchmark/benchmark.h>

#include "ImageProcess.h"

static void BM_pointsBoundingRect134(benchmark::State& state) {
  LandmarkList pts;
  for (int i = 0; i < 134; ++i) pts.emplace_back(100.0 + (i * 37) % 211, 80.0 + (i * 53) % 197);
  for (auto _ : state) benchmark::DoNotOptimize(pointsBoundingRect(pts));
}
BENCHMARK(BM_pointsBoundingRect134);

BENCHMARK_MAIN();
