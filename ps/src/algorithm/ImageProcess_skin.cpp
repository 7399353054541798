#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "ImageProcess.h"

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
};

// The window sums are exact integers, so a band that starts its column sums afresh at its
// first row gives exactly the sums the single sliding pass would have reached there.
template <typename Acc>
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
  for (int k = 0; k <= 2 * r; ++k) {
    const unsigned char* row = f.src + Y[yBegin + k];
    for (size_t i = 0; i < B; ++i) {
      const Acc v = row[i];
      S[i] += v;
      Q[i] += v * v;
    }
  }

  for (int y = yBegin; y < yEnd; ++y) {
    if (y > yBegin) {
      const unsigned char* enter = f.src + Y[y + 2 * r];
      const unsigned char* leave = f.src + Y[y - 1];
      for (size_t i = 0; i < B; ++i) {
        const Acc e = enter[i];
        const Acc l = leave[i];
        S[i] += e - l;
        Q[i] += e * e - l * l;
      }
    }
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
    for (size_t i = 0; i < B; ++i) {
      const int pv = p[i];
      const Acc s = hs[i];
      // Integer quotients of non-negative values below 2^53 truncate exactly through double.
      const Acc m = static_cast<Acc>(static_cast<double>(s) / f.area);
      const Acc d = m - pv;
      const Acc J = std::min<Acc>(std::max<Acc>(d, 0), 255);
      const Acc v = static_cast<Acc>(static_cast<double>(hq[i] - s * m) / f.area);
      // |d v| < 2^23 and the divisor is a whole number, so the double quotient truncates
      // toward zero exactly like the integer division.
      const Acc w =
          static_cast<Acc>(static_cast<double>(d * v) / (f.noise[pv] + static_cast<double>(v)));
      const Acc value = ((pv * J + (256 - J) * m) >> 8) - w;
      o[i] = static_cast<unsigned char>(std::min<Acc>(std::max<Acc>(value, 0), 255));
    }
  }
}

int defaultBands(int height) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, std::min({static_cast<int>(hw), kMaxBands, height / kMinBandRows}));
}

template <typename Acc>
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
    filterRows<Acc>(f, work[b], y0, y1);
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
  try {
    X.resize(static_cast<size_t>(width + 2 * radius));
    Y.resize(static_cast<size_t>(height + 2 * radius));
    N.resize(256);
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
                          N.data()};
  // 32-bit sums as long as a window's sum of squares fits; huge windows take 64-bit ones.
  if (65025LL * area <= INT32_MAX)
    filterInBands<std::int32_t>(setup, height, bands);
  else
    filterInBands<std::int64_t>(setup, height, bands);
}
