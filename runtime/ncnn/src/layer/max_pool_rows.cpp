#include "max_pool_rows.h"

#include <cfloat>
#include <cstdint>

#include "direct_kernels.h"
#include "gemm.h"

namespace ncnn {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// The 16 floats at p in lanes m, lowest in the others; a plain load where m takes them all.
NCNN_AVX512 inline __m512 load(const float* p, __mmask16 m, __m512 lowest) {
  return m == 0xffff ? _mm512_loadu_ps(p) : _mm512_mask_loadu_ps(lowest, m, p);
}

}  // namespace

bool stride_two_max_rows_available() { return simd_level() >= 2; }

// Per 16 outputs: the maxima down the rows of the 32 columns they start in (and the 2 after),
// then those of their even, odd and next even columns. Operands go as std::max(m, v) takes
// them (max_ps returns its second operand on ties and NaN), so the results are the plain
// loop's. Masked-off lanes are neither read nor kept. (The maskz forms: GCC 12 warns about the
// undefined vector inside the plain ones.)
NCNN_AVX512 void stride_two_max_row(const float* row, size_t stride, int n, int w, int pl, int kw,
                                    float* out, int outw) {
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const __m512 lowest = _mm512_set1_ps(-FLT_MAX);
  for (int ox0 = 0; ox0 < outw; ox0 += 16) {
    const int x0 = 2 * ox0 - pl;
    const __mmask16 ma = lanes_inside(x0, w), mb = lanes_inside(x0 + 16, w);
    const __mmask16 me = kw == 3 ? __mmask16(lanes_inside(x0 + 32, w) & 3u) : __mmask16(0);
    const uintptr_t at = reinterpret_cast<uintptr_t>(row) + static_cast<intptr_t>(x0) * 4;
    __m512 a = lowest, b = lowest, e = lowest;
    for (int y = 0; y < n; y++) {
      const float* r = reinterpret_cast<const float*>(at + stride * size_t(y) * 4);
      a = _mm512_maskz_max_ps(0xffff, load(r, ma, lowest), a);
      b = _mm512_maskz_max_ps(0xffff, load(r + 16, mb, lowest), b);
      if (me) e = _mm512_maskz_max_ps(0xffff, _mm512_mask_loadu_ps(lowest, me, r + 32), e);
    }
    __m512 m = _mm512_permutex2var_ps(a, even, b);
    if (kw >= 2) m = _mm512_maskz_max_ps(0xffff, _mm512_permutex2var_ps(a, odd, b), m);
    if (kw == 3) {
      // Columns x0 + 2 on: a and b, then b and e, two lanes along.
      const __m512 c = _mm512_castsi512_ps(
          _mm512_maskz_alignr_epi32(0xffff, _mm512_castps_si512(b), _mm512_castps_si512(a), 2));
      const __m512 d = _mm512_castsi512_ps(
          _mm512_maskz_alignr_epi32(0xffff, _mm512_castps_si512(e), _mm512_castps_si512(b), 2));
      m = _mm512_maskz_max_ps(0xffff, _mm512_permutex2var_ps(c, even, d), m);
    }
    _mm512_mask_storeu_ps(out + ox0, lanes_first(outw - ox0), m);
  }
}

void prefetch_rows(const float* row, size_t stride, int n, int w) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(row);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < w; x += 16)
      _mm_prefetch(reinterpret_cast<const char*>(base + (stride * size_t(y) + size_t(x)) * 4),
                   _MM_HINT_T0);
}

#else

bool stride_two_max_rows_available() { return false; }
void stride_two_max_row(const float*, size_t, int, int, int, int, float*, int) {}
void prefetch_rows(const float*, size_t, int, int) {}

#endif

}  // namespace ncnn
