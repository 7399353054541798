#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each, printing the median of 5 repetitions.
# Optional argument: a regular expression that selects benchmarks (--benchmark_filter).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMAR_BUILD_TESTS=OFF \
  -DPELMAR_BUILD_BENCH=ON >/dev/null
cmake --build build/bench
filter=${1:-.}
for b in $(find build/bench/bench -maxdepth 1 -type f -name 'bench_*' -executable | sort); do
  echo "== $(basename "$b")"
  (cd "$(dirname "$b")" && "./$(basename "$b")" --benchmark_filter="$filter" \
     --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
     --benchmark_display_aggregates_only=true 2>/dev/null) | grep -E '_median|^-|^Benchmark' || true
done
