/*
 * Turns a few control points into dense curves with one point per whole step of x or y. The cubic
 * form drops points with a repeated running coordinate, sorts the rest, solves a tridiagonal
 * system for the quadratic coefficients and then evaluates one cubic per segment. The linear form
 * cleans and sorts its points the same way, but walks the segments with one slope each. Repeats
 * have to go before the sort, because the last point in the caller's order wins, and before any
 * division by a step length.
 */
#include "ImageProcess_curves.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

namespace {

// The spline code is written once along a "running" coordinate t with value v; the X form runs
// along x, the Y form along y.
struct Axis {
  bool alongY;
  double t(const cv::Point2d& p) const { return alongY ? p.y : p.x; }
  double v(const cv::Point2d& p) const { return alongY ? p.x : p.y; }
  cv::Point2d point(double t, double v) const {
    return alongY ? cv::Point2d(v, t) : cv::Point2d(t, v);
  }
};

// The comparison is exact, so 3.0 and 3.0001 both stay. Running values 3, 5, 3 become 5, 3, which
// is why callers that need rising order sort afterwards.
void dropRepeated(std::vector<cv::Point2d>& points, const Axis& axis) {
  // Quadratic, but control point lists hold a handful of points.
  std::vector<cv::Point2d> kept;
  kept.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    bool repeatedLater = false;
    for (size_t j = i + 1; j < points.size() && !repeatedLater; ++j)
      repeatedLater = axis.t(points[j]) == axis.t(points[i]);
    if (!repeatedLater) kept.push_back(points[i]);
  }
  points.swap(kept);
}

void sortAlong(std::vector<cv::Point2d>& points, const Axis& axis) {
  std::stable_sort(points.begin(), points.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
    return axis.t(a) < axis.t(b);
  });
}

// Solves the tridiagonal system lower[i] c[i-1] + diag[i] c[i] + upper[i] c[i+1] = rhs[i]
// in single precision (Thomas algorithm; the spline matrix is diagonally dominant).
std::vector<float> solveTridiagonal(std::vector<float> lower, std::vector<float> diag,
                                    std::vector<float> upper, std::vector<float> rhs) {
  const size_t n = diag.size();
  for (size_t i = 1; i < n; ++i) {
    // The forward sweep folds each lower entry into the diagonal, so the way back needs only the
    // upper neighbour. lower[0] and upper[n - 1] are not read.
    const float w = lower[i] / diag[i - 1];
    diag[i] = diag[i] - w * upper[i - 1];
    rhs[i] = rhs[i] - w * rhs[i - 1];
  }
  std::vector<float> c(n);
  c[n - 1] = rhs[n - 1] / diag[n - 1];
  // The test comes before the decrement, so i runs from n - 2 down to 0 without wrapping the
  // unsigned index.
  for (size_t i = n - 1; i-- > 0;) c[i] = (rhs[i] - upper[i] * c[i + 1]) / diag[i];
  return c;
}

bool splineCurve(std::vector<cv::Point2d> controls, const std::vector<cv::Point2d>& extras,
                 std::vector<cv::Point2d>& curve, const Axis& axis) {
  dropRepeated(controls, axis);
  if (controls.size() < 3) {
    LOG(ERROR) << "controlPoints size error";
    return false;
  }
  if (extras.size() != 2) {
    LOG(ERROR) << "extraPoints size error";
    return false;
  }
  sortAlong(controls, axis);
  const size_t n = controls.size();
  std::vector<double> t(n), v(n);
  for (size_t i = 0; i < n; ++i) {
    t[i] = axis.t(controls[i]);
    v[i] = axis.v(controls[i]);
  }
  const double den0 = t[0] - axis.t(extras[0]);
  const double den1 = axis.t(extras[1]) - t[n - 1];
  // This return comes before curve.clear(), so a refused call leaves the caller's curve as it was.
  if (den0 == 0 || den1 == 0) return false;
  const double s0 = (v[0] - axis.v(extras[0])) / den0;
  const double s1 = (axis.v(extras[1]) - v[n - 1]) / den1;
  curve.clear();

  std::vector<float> h(n - 1), D(n - 1), a(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    h[i] = static_cast<float>(t[i + 1] - t[i]);
    D[i] = static_cast<float>(v[i + 1] - v[i]);
  }
  for (size_t i = 0; i < n; ++i) a[i] = static_cast<float>(v[i]);

  std::vector<float> lower(n, 0.f), diag(n), upper(n, 0.f), rhs(n);
  // The first and last rows tie the end slopes to s0 and s1; the rows between make neighbouring
  // segments meet with equal slope.
  diag[0] = 2.f * h[0];
  upper[0] = h[0];
  rhs[0] = static_cast<float>(3.0 * (D[0] / h[0] - s0));
  for (size_t i = 1; i + 1 < n; ++i) {
    lower[i] = h[i - 1];
    diag[i] = 2.f * (h[i - 1] + h[i]);
    upper[i] = h[i];
    rhs[i] = 3.f * (D[i] / h[i] - D[i - 1] / h[i - 1]);
  }
  lower[n - 1] = h[n - 2];
  diag[n - 1] = 2.f * h[n - 2];
  rhs[n - 1] = static_cast<float>(3.0 * (s1 - D[n - 2] / h[n - 2]));
  const std::vector<float> c = solveTridiagonal(lower, diag, upper, rhs);

  std::vector<float> b(n - 1), d(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    // Segment i is a + b u + c u^2 + d u^3, with u measured from its left control point.
    b[i] = D[i] / h[i] - h[i] * (2.f * c[i] + c[i + 1]) / 3.f;
    d[i] = (c[i + 1] - c[i]) / (3.f * h[i]);
  }

  const double first = std::trunc(t[0]);
  // Running coordinates from 2.7 to 6.2 give first = 2 and count = 5, so the samples are 2, 3, 4,
  // 5 and 6.
  const long long count = static_cast<long long>(std::trunc(t[n - 1] - first + 1));
  curve.reserve(static_cast<size_t>(std::max(0LL, count)));
  size_t seg = 0;
  for (long long j = 0; j < count; ++j) {
    const double tj = first + static_cast<double>(j);
    // Samples rise, so the segment index only moves forward.
    while (seg + 1 < n - 1 && tj >= t[seg + 1]) ++seg;
    size_t G = seg;
    // Truncation can put the first sample before the first control point; it then uses segment 0
    // with a negative u. A sample exactly on the last control point uses the last segment.
    if (!(t[G] <= tj && tj < t[G + 1])) G = tj >= t[n - 1] ? n - 2 : 0;
    const double u = tj - t[G];
    const double value = static_cast<double>(a[G]) + static_cast<double>(b[G]) * u +
                         static_cast<double>(c[G]) * u * u + static_cast<double>(d[G]) * u * u * u;
    curve.push_back(axis.point(tj, std::trunc(value)));
  }
  return true;
}

}  // namespace

bool sortPointsByX(std::vector<cv::Point2d>& points) {
  sortAlong(points, Axis{false});
  return true;
}

bool sortPointsByY(std::vector<cv::Point2d>& points) {
  sortAlong(points, Axis{true});
  return true;
}

bool dropRepeatedX(std::vector<cv::Point2d>& points) {
  dropRepeated(points, Axis{false});
  return true;
}

bool dropRepeatedY(std::vector<cv::Point2d>& points) {
  dropRepeated(points, Axis{true});
  return true;
}

float pointDistance(cv::Point2d a, cv::Point2d b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

bool splineCurveX(std::vector<cv::Point2d> controlPoints, std::vector<cv::Point2d> extraPoints,
                  std::vector<cv::Point2d>& curve) {
  return splineCurve(std::move(controlPoints), extraPoints, curve, Axis{false});
}

bool splineCurveY(std::vector<cv::Point2d> controlPoints, std::vector<cv::Point2d> extraPoints,
                  std::vector<cv::Point2d>& curve) {
  return splineCurve(std::move(controlPoints), extraPoints, curve, Axis{true});
}

bool linearCurveY(std::vector<cv::Point2d> controlPoints, std::vector<cv::Point2d>& curve) {
  dropRepeatedY(controlPoints);
  if (controlPoints.size() < 2) {
    LOG(ERROR) << "controlPoints size error";
    return false;
  }
  sortPointsByY(controlPoints);
  const std::vector<cv::Point2d>& p = controlPoints;
  const size_t n = p.size();
  const long long first = static_cast<long long>(std::trunc(p[0].y));
  const long long count = static_cast<long long>(std::trunc(p[n - 1].y)) - first + 1;
  curve.resize(static_cast<size_t>(count));
  for (long long j = 0; j < count; ++j) curve[j].y = static_cast<double>(first + j);
  for (size_t i = 0; i + 1 < n; ++i) {
    // Dropping repeats guarantees different y values, so this divisor is not zero.
    const float slope = static_cast<float>((p[i + 1].x - p[i].x) / (p[i + 1].y - p[i].y));
    const long long y0 = static_cast<long long>(std::trunc(p[i].y));
    const double x0 = std::trunc(p[i].x);
    // Each segment stops short of its end point, and the next one rewrites the row it starts in.
    // Points (10, 2) and (20, 7) have slope 2 and fill rows 2 to 6 with 10, 12, 14, 16 and 18.
    for (long long y = y0; static_cast<double>(y) < p[i + 1].y; ++y) {
      const float offset = static_cast<float>(y - y0) * slope;
      curve[static_cast<size_t>(y - first)].x = std::trunc(offset) + x0;
    }
  }
  // A last control point on a whole row is not reached by the loop above, so its x is set here.
  curve[static_cast<size_t>(count - 1)].x = std::trunc(p[n - 1].x);
  return true;
}
