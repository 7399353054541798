#!/usr/bin/env bash
# Runs one test program (the rest of the command line) and passes its exit status on, with one
# exception: a program that exited 0 after every one of its tests skipped (GoogleTest's
# GTEST_SKIP, QtTest's QSKIP), so that no test reached a verdict, exits 77, which ctest reports as
# skipped. A program whose tests failed exits non-zero and so is always reported as failed, and a
# program where at least one test passed is reported as passed.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/test-output.XXXXXX")
trap 'rm -f "$out"' EXIT

"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  # Said here, since a program ended by a signal, or by a sanitizer at exit, may say nothing.
  if [ "$status" -gt 128 ]; then
    echo "run-test: the program was ended by signal $((status - 128))"
  else
    echo "run-test: the program exited with status $status"
  fi
  exit "$status"
fi

# GoogleTest: "[  SKIPPED ] n tests" with no test passed.
gtest_skipped() {
  grep -qE '^\[  SKIPPED \] [1-9][0-9]* tests?,' "$out" &&
    grep -qE '^\[  PASSED  \] 0 tests\.' "$out"
}
# QtTest: at least one function skipped, none passed (initTestCase and cleanupTestCase pass
# without being tests of their own) and none failed.
qtest_skipped() {
  grep -qE '^SKIP   : ' "$out" &&
    ! grep -E '^PASS   : ' "$out" | grep -vqE '::(initTestCase|cleanupTestCase)\(\)' &&
    ! grep -qE '^(FAIL!  |XPASS  ): ' "$out"
}
if gtest_skipped || qtest_skipped; then
  exit 77
fi
exit 0
