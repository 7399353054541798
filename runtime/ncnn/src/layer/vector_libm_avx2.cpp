// glibc's vector math library (libmvec, linked through libm): the AVX2 forms, eight floats a
// call. This file is built for AVX2 and FMA and runs only where the processor has both.
#include "vector_libm_rows.h"

// GCC's own vector type, passed as the AVX intrinsics' vectors are.
typedef float Floats8 __attribute__((vector_size(32)));

extern "C" {
Floats8 _ZGVdN8v_logf(Floats8);
Floats8 _ZGVdN8v_log10f(Floats8);
Floats8 _ZGVdN8v_sinf(Floats8);
Floats8 _ZGVdN8v_cosf(Floats8);
Floats8 _ZGVdN8v_tanf(Floats8);
Floats8 _ZGVdN8v_asinf(Floats8);
Floats8 _ZGVdN8v_acosf(Floats8);
Floats8 _ZGVdN8v_atanf(Floats8);
Floats8 _ZGVdN8vv_powf(Floats8, Floats8);
Floats8 _ZGVdN8vv_atan2f(Floats8, Floats8);
}

namespace ncnn {
namespace vector_libm {

namespace {

const Forms<Floats8> kForms = {_ZGVdN8v_logf,  _ZGVdN8v_sinf,   _ZGVdN8v_cosf,  _ZGVdN8v_tanf,
                               _ZGVdN8v_asinf, _ZGVdN8v_acosf,  _ZGVdN8v_atanf, _ZGVdN8v_log10f,
                               _ZGVdN8vv_powf, _ZGVdN8vv_atan2f};

}  // namespace

bool unary_rows_avx2(int op, float* p, size_t n) { return unary_rows(kForms, op, p, n); }

void binary_row_avx2(int op, const float* a, int sa, const float* b, int sb, float* out, int n) {
  if (op == kPow)
    binary_row<kPow>(kForms.pow, a, sa, b, sb, out, n);
  else
    binary_row<kAtan2>(kForms.atan2, a, sa, b, sb, out, n);
}

}  // namespace vector_libm
}  // namespace ncnn
