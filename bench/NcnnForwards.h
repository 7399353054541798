#pragma once
// The runtime benches' timing loop.
#include <benchmark/benchmark.h>

namespace pelmar::bench {

// Times forward() over the benchmark's iterations after a first, untimed call, which also packs
// the layers' weights for the kernels it takes. forward returns false when an extraction failed.
template <typename Forward>
void timeForwards(benchmark::State& state, Forward forward) {
  if (!forward()) {
    state.SkipWithError("extract failed");
    return;
  }
  for (auto _ : state) {
    if (!forward()) {
      state.SkipWithError("extract failed");
      return;
    }
  }
}

}  // namespace pelmar::bench
