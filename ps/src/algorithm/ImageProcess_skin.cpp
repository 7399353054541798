#include "ImageProcess_skin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Fewest rows worth a thread of their own: below this the start-up sums of a band cost more
// than the rows they save.
constexpr int kMinBandRows = 48;
constexpr int kMaxBands = 8;

// Working data of one band: sliding column sums and the window sums of the current row.
template <typename Acc>
struct Band {
  std::vector<Acc> colSum, colSq, winSum, winSq;
  explicit Band(size_t bytesPerRow)
      : colSum(bytesPerRow), colSq(bytesPerRow), winSum(bytesPerRow), winSq(bytesPerRow) {}
};

struct FilterSetup {
  const unsigned char* src;
  unsigned char* dst;
  int width, channels, radius;
  size_t bytesPerRow;
  double area;
  const int* colOffsets;  // X: byte offset of column reflect(k - r) for k < width + 2r
  const int* rowOffsets;  // Y: byte offset of row reflect(k - r) for k < height + 2r
  const double* noise;    // N[p]
  double inverseArea;
  const float* noiseF;  // N[p] as float, set when every divisor of the filter fits in 24 bits

  // n / area for 0 <= n < 2^53: the product with the reciprocal is off by at most one, and the
  // integer checks put it right, so this equals the integer division.
  template <typename Acc>
  Acc divideByArea(Acc n) const {
    const Acc a = static_cast<Acc>(area);
    Acc q = static_cast<Acc>(static_cast<double>(n) * inverseArea);
    q -= (q * a > n);
    q += ((q + 1) * a <= n);
    return q;
  }
};

// Windows up to 31 x 31 with divisors below 2^24: the row evaluation runs four bytes at a time.
constexpr long long kMaxLaneArea = 31 * 31;

#if defined(__SSE2__)
inline __m128i mullo32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Evaluates bytes 0 .. 4k of a row in single-precision lanes and returns 4k. With a window of
// at most 961 pixels every operand is an integer below 2^24 (window sum below 2^18, variance
// numerator below 961 * 16512, |d v| below 2^23), so it is exact in a float, and each correctly
// rounded quotient misses the true one by less than 1 / divisor: truncating it gives the
// integer quotient. The pack saturates to 0 .. 255 as the clamp does.
size_t evaluateLanes(const FilterSetup& f, const std::int32_t* hs, const std::int32_t* hq,
                     const unsigned char* p, unsigned char* o, size_t count) {
  const __m128 area = _mm_set1_ps(static_cast<float>(f.area));
  const __m128 f256 = _mm_set1_ps(256.f);
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint32_t packed;
    std::memcpy(&packed, p + i, 4);
    const __m128i pv = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(packed)), zero), zero);
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hs + i));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hq + i));
    const __m128i m = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s), area));
    const __m128i d = _mm_sub_epi32(m, pv);
    const __m128i J = _mm_and_si128(d, _mm_cmpgt_epi32(d, zero));  // d never exceeds 255
    const __m128i t = _mm_sub_epi32(q, mullo32(s, m));
    const __m128 v = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(t), area)));
    const __m128 noise =
        _mm_setr_ps(f.noiseF[p[i]], f.noiseF[p[i + 1]], f.noiseF[p[i + 2]], f.noiseF[p[i + 3]]);
    const __m128i w =
        _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(d), v), _mm_add_ps(noise, v)));
    const __m128 Jf = _mm_cvtepi32_ps(J);
    const __m128i mix = _mm_cvttps_epi32(_mm_add_ps(
        _mm_mul_ps(_mm_cvtepi32_ps(pv), Jf), _mm_mul_ps(_mm_sub_ps(f256, Jf), _mm_cvtepi32_ps(m))));
    const __m128i value = _mm_sub_epi32(_mm_srai_epi32(mix, 8), w);
    const std::uint32_t out = static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(value, zero), zero)));
    std::memcpy(o + i, &out, 4);
  }
  return i;
}
#endif

// Column sums and square sums gain the entering row and lose the leaving one (none while the
// first window is summed).
template <typename Acc>
void slideColumns(Acc* S, Acc* Q, const unsigned char* enter, const unsigned char* leave,
                  size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Acc, std::int32_t>) {
    // Sixteen bytes at a time; squares of bytes fit unsigned 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const auto add = [&](size_t at, __m128i values16, __m128i squares16, bool high, int sign) {
      const __m128i v =
          high ? _mm_unpackhi_epi16(values16, zero) : _mm_unpacklo_epi16(values16, zero);
      const __m128i sq =
          high ? _mm_unpackhi_epi16(squares16, zero) : _mm_unpacklo_epi16(squares16, zero);
      __m128i* sp = reinterpret_cast<__m128i*>(S + at);
      __m128i* qp = reinterpret_cast<__m128i*>(Q + at);
      const __m128i s0 = _mm_loadu_si128(sp);
      const __m128i q0 = _mm_loadu_si128(qp);
      _mm_storeu_si128(sp, sign > 0 ? _mm_add_epi32(s0, v) : _mm_sub_epi32(s0, v));
      _mm_storeu_si128(qp, sign > 0 ? _mm_add_epi32(q0, sq) : _mm_sub_epi32(q0, sq));
    };
    const auto apply = [&](size_t at, const unsigned char* row, int sign) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
      const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
      const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
      const __m128i loSq = _mm_mullo_epi16(lo, lo);
      const __m128i hiSq = _mm_mullo_epi16(hi, hi);
      add(at, lo, loSq, false, sign);
      add(at + 4, lo, loSq, true, sign);
      add(at + 8, hi, hiSq, false, sign);
      add(at + 12, hi, hiSq, true, sign);
    };
    for (; i + 16 <= count; i += 16) {
      apply(i, enter, 1);
      if (leave) apply(i, leave, -1);
    }
  }
#endif
  for (; i < count; ++i) {
    const Acc e = enter[i];
    const Acc l = leave ? leave[i] : 0;
    S[i] += e - l;
    Q[i] += e * e - l * l;
  }
}

// The window sums are exact integers, so a band that starts its column sums afresh at its
// first row gives exactly the sums the single sliding pass would have reached there.
template <typename Acc, bool kFloatQuotient>
void filterRows(const FilterSetup& f, Band<Acc>& band, int yBegin, int yEnd) {
  const int r = f.radius;
  const int ch = f.channels;
  const size_t B = f.bytesPerRow;
  Acc* S = band.colSum.data();
  Acc* Q = band.colSq.data();
  Acc* hs = band.winSum.data();
  Acc* hq = band.winSq.data();
  const int* X = f.colOffsets;
  const int* Y = f.rowOffsets;

  std::fill(S, S + B, Acc{0});
  std::fill(Q, Q + B, Acc{0});
  for (int k = 0; k <= 2 * r; ++k) slideColumns(S, Q, f.src + Y[yBegin + k], nullptr, B);

  for (int y = yBegin; y < yEnd; ++y) {
    if (y > yBegin) slideColumns(S, Q, f.src + Y[y + 2 * r], f.src + Y[y - 1], B);
    for (int c = 0; c < ch; ++c) {
      Acc s = 0, q = 0;
      for (int k = 0; k <= 2 * r; ++k) {
        s += S[X[k] + c];
        q += Q[X[k] + c];
      }
      hs[c] = s;
      hq[c] = q;
      for (int x = 1; x < f.width; ++x) {
        const int in = X[x + 2 * r] + c;
        const int out = X[x - 1] + c;
        s += S[in] - S[out];
        q += Q[in] - Q[out];
        hs[x * ch + c] = s;
        hq[x * ch + c] = q;
      }
    }
    const size_t rowStart = static_cast<size_t>(y) * B;
    const unsigned char* p = f.src + rowStart;
    unsigned char* o = f.dst + rowStart;
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (kFloatQuotient && std::is_same_v<Acc, std::int32_t>) {
      if (f.area <= kMaxLaneArea) i = evaluateLanes(f, hs, hq, p, o, B);
    }
#endif
    for (; i < B; ++i) {
      const int pv = p[i];
      const Acc s = hs[i];
      const Acc m = f.divideByArea(s);
      const Acc d = m - pv;
      const Acc J = std::min<Acc>(std::max<Acc>(d, 0), 255);
      const Acc v = f.divideByArea(hq[i] - s * m);
      // |d v| < 2^23 and the divisor is a whole number: a correctly rounded quotient stays
      // closer to the true one than 1 / divisor, so truncating it equals the integer division.
      // Single precision is enough for that while the divisor is exact in a float.
      Acc w;
      if constexpr (kFloatQuotient) {
        w = static_cast<Acc>(static_cast<float>(d * v) / (f.noiseF[pv] + static_cast<float>(v)));
      } else {
        w = static_cast<Acc>(static_cast<double>(d * v) / (f.noise[pv] + static_cast<double>(v)));
      }
      const Acc value = ((pv * J + (256 - J) * m) >> 8) - w;
      o[i] = static_cast<unsigned char>(std::min<Acc>(std::max<Acc>(value, 0), 255));
    }
  }
}

int defaultBands(int height) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, std::min({static_cast<int>(hw), kMaxBands, height / kMinBandRows}));
}

template <typename Acc, bool kFloatQuotient>
void filterInBands(const FilterSetup& f, int height, int bands) {
  bands = std::max(1, std::min({bands, height, 64}));
  std::vector<Band<Acc>> work;
  try {
    work.reserve(bands);
    for (int b = 0; b < bands; ++b) work.emplace_back(f.bytesPerRow);
  } catch (const std::bad_alloc&) {
    return;  // nothing written; the caller keeps its destination
  }
  const auto run = [&f, &work, height, bands](int b) {
    const int y0 = static_cast<int>(static_cast<long long>(height) * b / bands);
    const int y1 = static_cast<int>(static_cast<long long>(height) * (b + 1) / bands);
    filterRows<Acc, kFloatQuotient>(f, work[b], y0, y1);
  };
  std::vector<std::thread> threads;
  threads.reserve(bands);
  for (int b = 1; b < bands; ++b) {
    try {
      threads.emplace_back(run, b);
    } catch (const std::system_error&) {
      run(b);  // no thread to be had: do the band here
    }
  }
  run(0);
  for (std::thread& t : threads) t.join();
}

}  // namespace

void borderIndexTable(int* table, int length, int before, int after, int scale) {
  if (!table || length <= 0 || before < 0 || after < 0) return;
  const long long period = 2LL * length;
  const long long total = static_cast<long long>(before) + length + after;
  for (long long k = 0; k < total; ++k) {
    long long i = (k - before) % period;
    if (i < 0) i += period;
    const long long reflected = i < length ? i : period - 1 - i;
    table[k] = static_cast<int>(scale * reflected);
  }
}

void skinBuffing(const unsigned char* src, unsigned char* dst, int width, int height, int channels,
                 int strength) {
  if (!src || !dst || width <= 0 || height <= 0 || channels == 1) return;
  const int radius = std::min(width, height) / 100 + 1;
  meanVarianceFilter(src, dst, width, height, channels, radius, strength);
}

void meanVarianceFilter(const unsigned char* src, unsigned char* dst, int width, int height,
                        int channels, int radius, int strength) {
  meanVarianceFilterBands(src, dst, width, height, channels, radius, strength,
                          defaultBands(height));
}

void meanVarianceFilterBands(const unsigned char* src, unsigned char* dst, int width, int height,
                             int channels, int radius, int strength, int bands) {
  if (!src || !dst || width <= 0 || height <= 0 || radius <= 0 || strength <= 0) return;
  if (channels != 1 && channels != 3) return;
  const long long bytesPerRow = static_cast<long long>(width) * channels;
  const long long side = 2LL * radius + 1;
  // Offsets live in int tables; a buffer beyond their range is left alone.
  if (bytesPerRow * height > INT_MAX || side > INT_MAX / 2 - std::max(width, height)) return;
  const long long area = side * side;

  std::vector<int> X, Y;
  std::vector<double> N;
  std::vector<float> NF;
  try {
    X.resize(static_cast<size_t>(width + 2 * radius));
    Y.resize(static_cast<size_t>(height + 2 * radius));
    N.resize(256);
    NF.resize(256);
  } catch (const std::bad_alloc&) {
    return;
  }
  borderIndexTable(X.data(), width, radius, radius, channels);
  borderIndexTable(Y.data(), height, radius, radius, static_cast<int>(bytesPerRow));

  // Noise term per pixel value: grows with brightness and strength, at least 1.
  const float inv = 1.f / static_cast<float>(255LL * strength);
  for (int v = 0; v < 256; ++v) {
    const float n = (std::exp(-static_cast<float>(v) * inv) +
                     static_cast<float>(strength) * static_cast<float>(v + 1) + 1.f) *
                    0.5f;
    N[v] = std::max(1.0, std::trunc(static_cast<double>(n)));
    NF[v] = static_cast<float>(N[v]);
  }

  const FilterSetup setup{src,
                          dst,
                          width,
                          channels,
                          radius,
                          static_cast<size_t>(bytesPerRow),
                          static_cast<double>(area),
                          X.data(),
                          Y.data(),
                          N.data(),
                          1.0 / static_cast<double>(area),
                          NF.data()};
  // 32-bit sums as long as a window's sum of squares fits; huge windows take 64-bit ones.
  // The window variance stays below 16512, so divisors stay below N[255] + 16512.
  if (65025LL * area <= INT32_MAX && NF[255] + 16512.f < 16777216.f)
    filterInBands<std::int32_t, true>(setup, height, bands);
  else if (65025LL * area <= INT32_MAX)
    filterInBands<std::int32_t, false>(setup, height, bands);
  else
    filterInBands<std::int64_t, false>(setup, height, bands);
}
