#!/usr/bin/env bash
# Builds every test in an AddressSanitizer+UBSan tree (all tests) and a ThreadSanitizer tree
# (runtime, algorithm and engine tests, the double-eyelid worker), and runs both in one ctest run.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
# The main window's form is generated from the script's tables; a hand edit fails here.
python3 tools/gen_mainwindow_ui.py --check
root=$PWD
jobs=${JOBS:-$(nproc)}

# Unsanitized programs for tests that crash a child process on purpose.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMAR_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMAR_SANITIZE=address \
  -DPELMAR_UNSANITIZED_DIR="$root/build/release" >/dev/null
cmake --build build/asan -j "$jobs"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMAR_SANITIZE=thread \
  -DPELMAR_CORE_ONLY=ON -DPELMAR_TEST_PREFIX=tsan. >/dev/null
cmake --build build/tsan -j "$jobs"

mkdir -p build/all
printf 'subdirs("%s" "%s")\n' "$root/build/asan" "$root/build/tsan" > build/all/CTestTestfile.cmake
cd build/all
exec ctest --output-on-failure --no-label-summary -j "$jobs" "$@"
