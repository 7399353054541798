// glibc's vector math library (libmvec, linked through libm): the SSE forms, four floats a call:
// every x86-64 processor has them.
#include "vector_libm_rows.h"

// GCC's own vector type, passed as the SSE intrinsics' vectors are.
typedef float Floats4 __attribute__((vector_size(16)));

extern "C" {
Floats4 _ZGVbN4v_logf(Floats4);
Floats4 _ZGVbN4v_log10f(Floats4);
Floats4 _ZGVbN4v_sinf(Floats4);
Floats4 _ZGVbN4v_cosf(Floats4);
Floats4 _ZGVbN4v_tanf(Floats4);
Floats4 _ZGVbN4v_asinf(Floats4);
Floats4 _ZGVbN4v_acosf(Floats4);
Floats4 _ZGVbN4v_atanf(Floats4);
Floats4 _ZGVbN4vv_powf(Floats4, Floats4);
Floats4 _ZGVbN4vv_atan2f(Floats4, Floats4);
}

namespace ncnn {
namespace vector_libm {

namespace {

const Forms<Floats4> kForms = {_ZGVbN4v_logf,  _ZGVbN4v_sinf,   _ZGVbN4v_cosf,  _ZGVbN4v_tanf,
                               _ZGVbN4v_asinf, _ZGVbN4v_acosf,  _ZGVbN4v_atanf, _ZGVbN4v_log10f,
                               _ZGVbN4vv_powf, _ZGVbN4vv_atan2f};

}  // namespace

bool unary_rows_sse(int op, float* p, size_t n) { return unary_rows(kForms, op, p, n); }

void binary_row_sse(int op, const float* a, int sa, const float* b, int sb, float* out, int n) {
  if (op == kPow)
    binary_row<kPow>(kForms.pow, a, sa, b, sb, out, n);
  else
    binary_row<kAtan2>(kForms.atan2, a, sa, b, sb, out, n);
}

}  // namespace vector_libm
}  // namespace ncnn
