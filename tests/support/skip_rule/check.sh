#!/usr/bin/env bash
# Builds the programs of this folder, which fail or skip on purpose, and checks how ctest reports
# each: a program with failing tests fails ctest, one whose tests all skipped is reported as
# skipped, one where a test passed as passed.
#   check.sh <cmake> <ctest> <generator> <c++ compiler> <work folder>
set -euo pipefail
cmake=$1 ctest=$2 generator=$3 cxx=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
"$cmake" -S "$here" -B "$work" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Debug >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work" -j 4 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

failures=0
# expect <test> <ctest's exit status: 0 or nonzero> <word in ctest's line for the test>
expect() {
  local name=$1 want_status=$2 want_word=$3 status=0 out
  out=$("$ctest" --test-dir "$work" -R "^rule\.$name\$" 2>&1) || status=$?
  local line
  line=$(grep -E "Test +#[0-9]+: rule\.$name " <<<"$out" || true)
  local status_ok=1
  if [ "$want_status" = 0 ]; then [ "$status" -eq 0 ] || status_ok=0; else [ "$status" -ne 0 ] || status_ok=0; fi
  if [ "$status_ok" -eq 0 ] || ! grep -q -- "$want_word" <<<"$line"; then
    echo "FAIL rule.$name: ctest exited $status, want $want_status; line: $line"
    failures=$((failures + 1))
  else
    echo "ok   rule.$name: $line (ctest exit $status)"
  fi
}
expect gtest_fails nonzero '\*\*\*Failed'
expect qtest_fails nonzero '\*\*\*Failed'
expect gtest_skips 0 '\*\*\*Skipped'
expect qtest_skips 0 '\*\*\*Skipped'
expect qtest_skips_in_init 0 '\*\*\*Skipped'
expect gtest_passes_and_skips 0 'Passed'
expect qtest_passes_and_skips 0 'Passed'
[ "$failures" -eq 0 ]
