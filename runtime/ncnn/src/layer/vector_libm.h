#pragma once
// The transcendental element-wise operations (logarithms, trigonometry, powers) through the C
// library's vector forms, eight or four floats a call, in place of its one-float functions.
// Each float gives the same result wherever it stands in a row (a row's tail goes through the
// same vector call, padded), so a split of the work never changes a bit; the results are
// within a few ulp of the exact values, as the one-float functions' are, with the same special
// values (NaN, infinities, signed zeros).
#include <cstddef>

namespace ncnn {

// UnaryOp's log (8), sin (9), cos (10), tan (11), asin (12), acos (13), atan (14) and log10 (17)
// over n floats in place; false for any other operation.
bool vector_libm_unary_rows(int op, float* p, size_t n);

// One row of pow(a, b) or atan2(a, b), a and b each advancing with x (step 1) or standing
// (step 0), as BinaryOp's rows are.
void vector_pow_row(const float* a, int sa, const float* b, int sb, float* out, int n);
void vector_atan2_row(const float* a, int sa, const float* b, int sb, float* out, int n);

}  // namespace ncnn
