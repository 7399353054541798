// One GoogleTest program per outcome (OUTCOME_* chosen by the build).
#include <gtest/gtest.h>

#if defined(OUTCOME_fails)
// One fatal and one non-fatal failure, so both kinds are covered.
TEST(Outcome, FailsFirst) { FAIL() << "fails on purpose"; }
TEST(Outcome, FailsSecond) { EXPECT_EQ(1, 2) << "fails on purpose"; }
#elif defined(OUTCOME_skips)
// With nothing but skips, GoogleTest still reports overall success.
TEST(Outcome, SkipsFirst) { GTEST_SKIP() << "data absent on purpose"; }
TEST(Outcome, SkipsSecond) { GTEST_SKIP() << "data absent on purpose"; }
#elif defined(OUTCOME_passes_and_skips)
// A real pass keeps this run from being wholly skipped.
TEST(Outcome, Passes) { EXPECT_EQ(2, 1 + 1); }
TEST(Outcome, Skips) { GTEST_SKIP() << "data absent on purpose"; }
#endif
