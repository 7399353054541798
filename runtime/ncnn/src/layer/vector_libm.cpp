// The AVX2 forms where the processor has AVX2 and FMA, whatever kernel level the runtime is set
// to, so that a picture gives the same bits at every level on one machine; the SSE forms
// elsewhere.
#include "vector_libm.h"

#include "vector_libm_rows.h"

namespace ncnn {

namespace {

const bool kAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

}  // namespace

bool vector_libm_unary_rows(int op, float* p, size_t n) {
  return kAvx2 ? vector_libm::unary_rows_avx2(op, p, n) : vector_libm::unary_rows_sse(op, p, n);
}

void vector_pow_row(const float* a, int sa, const float* b, int sb, float* out, int n) {
  if (kAvx2)
    vector_libm::binary_row_avx2(vector_libm::kPow, a, sa, b, sb, out, n);
  else
    vector_libm::binary_row_sse(vector_libm::kPow, a, sa, b, sb, out, n);
}

void vector_atan2_row(const float* a, int sa, const float* b, int sb, float* out, int n) {
  if (kAvx2)
    vector_libm::binary_row_avx2(vector_libm::kAtan2, a, sa, b, sb, out, n);
  else
    vector_libm::binary_row_sse(vector_libm::kAtan2, a, sa, b, sb, out, n);
}

}  // namespace ncnn
