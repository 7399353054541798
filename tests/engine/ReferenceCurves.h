#pragma once
// Reference evaluations of the control curves in double precision, written apart from the
// engine's: the clamped cubic spline x(y) or y(x) through thinned and sorted control points with
// end slopes from two extra points, and straight segments x(y), each sampled on every whole row
// or column (the Raw forms keep the splines' values untruncated). An empty list where the curve
// cannot be built (too few distinct points).
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelmar::test {

using Pts = std::vector<cv::Point2d>;

// Of each group of points with one key only the last one stays; then a stable sort by the key.
inline Pts thinAndSort(const Pts& in, bool byY) {
  auto key = [byY](const cv::Point2d& p) { return byY ? p.y : p.x; };
  Pts out;
  for (size_t i = 0; i < in.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < in.size(); ++j) later = later || key(in[j]) == key(in[i]);
    if (!later) out.push_back(in[i]);
  }
  std::stable_sort(out.begin(), out.end(),
                   [&](const cv::Point2d& a, const cv::Point2d& b) { return key(a) < key(b); });
  return out;
}

// Clamped cubic spline x(y) through `c`, end slopes dx/dy from the two extra points, sampled on
// every whole row from trunc(y0) to y_last; dense elimination in double precision.
inline Pts referenceSplineYRaw(const Pts& controls, const Pts& extras) {
  const Pts p = thinAndSort(controls, true);
  const size_t n = p.size();
  if (n < 3 || extras.size() != 2) return {};
  const double s0 = (p[0].x - extras[0].x) / (p[0].y - extras[0].y);
  const double s1 = (extras[1].x - p[n - 1].x) / (extras[1].y - p[n - 1].y);
  std::vector<double> h(n - 1), D(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    h[i] = p[i + 1].y - p[i].y;
    D[i] = p[i + 1].x - p[i].x;
  }
  std::vector<std::vector<double>> M(n, std::vector<double>(n + 1, 0.0));
  M[0][0] = 2 * h[0];
  M[0][1] = h[0];
  M[0][n] = 3 * (D[0] / h[0] - s0);
  for (size_t i = 1; i + 1 < n; ++i) {
    M[i][i - 1] = h[i - 1];
    M[i][i] = 2 * (h[i - 1] + h[i]);
    M[i][i + 1] = h[i];
    M[i][n] = 3 * (D[i] / h[i] - D[i - 1] / h[i - 1]);
  }
  M[n - 1][n - 2] = h[n - 2];
  M[n - 1][n - 1] = 2 * h[n - 2];
  M[n - 1][n] = 3 * (s1 - D[n - 2] / h[n - 2]);
  for (size_t col = 0; col < n; ++col) {
    size_t piv = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(M[r][col]) > std::fabs(M[piv][col])) piv = r;
    std::swap(M[col], M[piv]);
    for (size_t r = 0; r < n; ++r) {
      if (r == col) continue;
      const double f = M[r][col] / M[col][col];
      for (size_t k = col; k <= n; ++k) M[r][k] -= f * M[col][k];
    }
  }
  std::vector<double> c(n);
  for (size_t i = 0; i < n; ++i) c[i] = M[i][n] / M[i][i];
  Pts out;
  const double y0 = std::trunc(p[0].y);
  const int m = static_cast<int>(std::trunc(p[n - 1].y - y0 + 1));
  for (int j = 0; j < m; ++j) {
    const double y = y0 + j;
    size_t g = n;
    for (size_t i = 0; i + 1 < n && g == n; ++i)
      if (p[i].y <= y && y < p[i + 1].y) g = i;
    if (g == n) g = y >= p[n - 1].y ? n - 2 : 0;
    const double b = D[g] / h[g] - h[g] * (2 * c[g] + c[g + 1]) / 3;
    const double d = (c[g + 1] - c[g]) / (3 * h[g]);
    const double t = y - p[g].y;
    out.emplace_back(p[g].x + b * t + c[g] * t * t + d * t * t * t, y);
  }
  return out;
}

inline Pts referenceSplineY(const Pts& controls, const Pts& extras) {
  Pts out = referenceSplineYRaw(controls, extras);
  for (cv::Point2d& q : out) q.x = std::trunc(q.x);
  return out;
}

inline Pts transposed(const Pts& in) {
  Pts out;
  for (const cv::Point2d& q : in) out.emplace_back(q.y, q.x);
  return out;
}

// y(x): the same spline with the axes exchanged.
inline Pts referenceSplineXRaw(const Pts& controls, const Pts& extras) {
  return transposed(referenceSplineYRaw(transposed(controls), transposed(extras)));
}
inline Pts referenceSplineX(const Pts& controls, const Pts& extras) {
  return transposed(referenceSplineY(transposed(controls), transposed(extras)));
}

// A sample's value against the reference's untruncated value: the truncation exactly, except
// where the reference lands within a thousandth of a whole number n, where single-precision
// arithmetic may end on either side of it (n - 1 or n).
inline bool sampleMatches(double got, double raw) {
  const double n = std::nearbyint(raw);
  if (std::fabs(raw - n) < 1e-3) return got == n || got == n - 1;
  return got == std::trunc(raw);
}

// Straight segments x(y), each row's x truncated from its segment's start; the last row from the
// last control point.
inline Pts referenceLinearY(const Pts& controls) {
  const Pts p = thinAndSort(controls, true);
  const size_t n = p.size();
  if (n < 2) return {};
  const int y0 = static_cast<int>(p[0].y);
  Pts out(static_cast<size_t>(static_cast<int>(p[n - 1].y) - y0 + 1));
  for (size_t j = 0; j < out.size(); ++j) out[j].y = y0 + static_cast<int>(j);
  for (size_t i = 0; i + 1 < n; ++i) {
    const double slope = (p[i + 1].x - p[i].x) / (p[i + 1].y - p[i].y);
    for (int y = static_cast<int>(p[i].y); y < p[i + 1].y; ++y)
      out[static_cast<size_t>(y - y0)].x =
          std::trunc((y - std::trunc(p[i].y)) * slope) + std::trunc(p[i].x);
  }
  out.back().x = std::trunc(p[n - 1].x);
  return out;
}

}  // namespace pelmar::test
