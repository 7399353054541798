#!/usr/bin/env bash
# Builds PelMar (Release) and starts it. Arguments are passed on to PelMar.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMAR_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
./tools/prepare-run-folder.sh build/release
cd build/release/run
exec ./PelMar "$@"
