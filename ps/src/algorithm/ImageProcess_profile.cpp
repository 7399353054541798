/*
 * Turns a side-view silhouette into a table of contour columns per image row and answers geometric
 * questions about it. extractProfileContour scans each row from the front, so xs[0] is the first
 * silhouette pixel met; fillContourGaps appends connecting columns behind it. The row lookups and
 * the min / max searches read xs[0] alone and find rows through Rows, which relies on rows lying
 * one pixel apart in ascending order. The functions from smoothSeries on that take no table are
 * independent numeric helpers.
 */
#include "ImageProcess_profile.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "ImageProcess_curves.h"

namespace {

constexpr size_t kFaceLandmarks = 134;
// A contour gap wider than this cannot come from a picture; it is left unfilled.
constexpr double kMaxGap = 1 << 20;

// Truncates toward zero, then clamps to 0 .. hi; NaN gives 0.
int clampColumn(double v, int hi) {
  if (!(v > 0)) return 0;
  // The range is tested before the cast because converting an out-of-range double to int is
  // undefined.
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

// Appends r to the row's ys and, for a scanning direction, every silhouette column met from
// `start` toward `end` (end excluded).
void scanRow(const cv::Mat& silhouette, ContourRow& row, int r, int direction, int start, int end) {
  // The row number is stored even when no pixel is found, so the table index keeps matching the
  // image row; an empty xs then marks a row without contour.
  row.ys.push_back(static_cast<float>(r));
  const uchar* p = silhouette.ptr<uchar>(r);
  if (direction == 0) {
    for (int c = start; c < end; ++c) {
      if (p[c] > 200) row.xs.push_back(static_cast<float>(c));
    }
  } else if (direction == 2) {
    for (int c = start; c > end; --c) {
      if (p[c] > 200) row.xs.push_back(static_cast<float>(c));
    }
  }
}

// First row of a range that starts at `from` (rows before 0 do not exist).
int firstRow(double from) { return from > 0 ? static_cast<int>(std::min(from, 2e9)) : 0; }

// Row selection of the lookups: the row of y, or nullptr outside the table or for a row
// without an x.
struct Rows {
  // Held by reference: a Rows must not outlive its table.
  const ContourTable& table;
  bool empty = true;
  double y0 = 0;
  double yN = 0;

  explicit Rows(const ContourTable& t) : table(t) {
    if (t.rows.empty() || t.rows.front().ys.empty() || t.rows.back().ys.empty()) return;
    empty = false;
    y0 = t.rows.front().ys[0];
    yN = t.rows.back().ys[0];
  }
  bool inside(double y) const { return !empty && y0 <= y && y <= yN; }
  bool strictlyInside(double y) const { return !empty && y0 < y && y < yN; }
  const ContourRow* row(double y) const {
    if (empty) return nullptr;
    // With y0 = 0, y = 12.7 reads row 12. Truncation toward zero would also map y0 - 0.5 to row 0,
    // so callers test inside() or strictlyInside() first.
    const double i = std::trunc(y - y0);
    if (!(i >= 0 && i < static_cast<double>(table.rows.size()))) return nullptr;
    const ContourRow& r = table.rows[static_cast<size_t>(i)];
    return r.xs.empty() ? nullptr : &r;
  }
};

// Whole rows from trunc(a) while r <= b, limited to the rows `lo` .. `hi` that can qualify.
template <typename Visit>
void forRows(double a, double b, double lo, double hi, Visit visit) {
  if (!(std::isfinite(lo) && std::isfinite(hi))) return;
  double r = std::trunc(a);
  if (std::isnan(r) || std::isnan(b)) return;
  // Cutting the range to the table first keeps the loop short however large a and b are. For a =
  // 10.7 and b = 13.2 the visited rows are 10, 11, 12 and 13.
  r = std::max(r, std::ceil(lo));
  const double last = std::min(std::floor(b), std::floor(hi));
  for (; r <= last; r += 1) visit(r);
}

bool betweenRows(const ContourTable& table, float y0, float y1, std::vector<cv::Point2d>& out,
                 bool clipped) {
  out.clear();
  const Rows rows(table);
  // An empty table is a success with no points, not an error.
  if (rows.empty) return true;
  // Clipped: the first and last rows never qualify.
  const double lo = clipped ? std::floor(rows.y0) + 1 : rows.y0;
  // Rows 0 to 99 give the limits 1 .. 98 when clipped and 0 .. 99 otherwise.
  const double hi = clipped ? std::ceil(rows.yN) - 1 : rows.yN;
  forRows(y0, y1, lo, hi, [&](double r) {
    if (clipped ? !rows.strictlyInside(r) : !rows.inside(r)) return;
    if (const ContourRow* row = rows.row(r)) out.emplace_back(row->xs[0], r);
  });
  return true;
}

// The min / max searches: `better(x, best)` decides whether a row replaces the candidate.
template <typename Better>
cv::Point2d extremeX(const ContourTable& table, float a, float b, Better better) {
  const Rows rows(table);
  bool have = false;
  cv::Point2d best(0, a);
  // The row of a seeds the search even if it is the table's first or last row, which the loop
  // below skips. The seed keeps y = a untruncated. For a = 10.6 the loop meets row 10 again: the
  // strict comparisons leave y at 10.6, while the Last forms accept the tie and store 10.
  if (rows.inside(a)) {
    if (const ContourRow* row = rows.row(a)) {
      best = cv::Point2d(row->xs[0], a);
      have = true;
    }
  }
  if (rows.empty) return best;
  forRows(a, b, std::floor(rows.y0) + 1, std::ceil(rows.yN) - 1, [&](double r) {
    if (!rows.strictlyInside(r)) return;
    const ContourRow* row = rows.row(r);
    if (!row) return;
    if (!have || better(row->xs[0], static_cast<float>(best.x))) {
      best = cv::Point2d(row->xs[0], r);
      have = true;
    }
  });
  return best;
}

}  // namespace

bool extractProfileContour(cv::Mat silhouette, LandmarkList landmarks, ContourTable& table) {
  if (silhouette.empty() || silhouette.type() != CV_8UC1 || landmarks.size() < kFaceLandmarks) {
    LOG(ERROR) << "extractProfileContour: needs an 8-bit single-channel silhouette and "
               << kFaceLandmarks << " landmarks (type " << silhouette.type() << ", "
               << landmarks.size() << " landmarks)";
    return false;
  }
  const LandmarkList& p = landmarks;
  const int R = silhouette.rows;
  const int C = silhouette.cols;

  const float toTip = std::fabs(static_cast<float>(p[4].x - p[54].x));
  const float toFar = std::fabs(static_cast<float>(p[28].x - p[54].x));
  const float b = toTip / toFar;
  // Distances of 150 and 50 give 3 and a scan from right to left. From 0.5 to 2, or for 0 / 0, the
  // ratio decides nothing and the direction already in the table stays.
  if (b > 2.f) {
    table.direction = 2;
  } else if (b < 0.5f) {
    table.direction = 0;
  }
  const int direction = table.direction;

  std::vector<cv::Point2d> spline;
  splineCurveY({p[51], p[54], p[93], p[16]}, {{p[51].x, p[51].y - 1}, {p[16].x, p[16].y + 1}},
               spline);

  const int last = C - 1;
  // d is signed, so the window turns with the face: P54.x = 100 and P51.x = 120 give columns 80 up
  // to 160, P51.x = 80 gives 120 down to 40. If this order contradicts the scan direction, scanRow
  // finds no columns.
  const double d = p[51].x - p[54].x;
  const int x0 = clampColumn(p[54].x - d, last);
  const int xA = clampColumn(p[54].x + 3 * d, last);
  const int xB = clampColumn(p[54].x + 3 * ((p[0].x + p[32].x) / 2 - p[54].x), last);
  // Half the width of P2 to P30, used as the reach to either side of the nose line.
  const double K = std::trunc(std::fabs(p[30].x - p[2].x) * 0.5);

  // The table grows but never shrinks, and the scans append to its rows, so the caller passes rows
  // that are still empty; an older xs[0] would remain the contour.
  if (table.rows.size() < static_cast<size_t>(R)) table.rows.resize(static_cast<size_t>(R));

  for (int r = 0; r < R && r < p[51].y; ++r)
    scanRow(silhouette, table.rows[r], r, direction, x0, xA);

  for (int r = firstRow(std::trunc(p[51].y)); r < R && r < p[16].y; ++r) {
    // The spline is read as one point per row, counted from P51.y. For P51.y = 200.5, row 200
    // gives trunc(-0.5), which passes as 0, and row 203 gives 2.
    const double k = std::trunc(r - p[51].y);
    if (!(k >= 0 && k < static_cast<double>(spline.size()))) {
      // Beyond the end of the spline there is no search window, so the row is recorded without an
      // x.
      table.rows[r].ys.push_back(static_cast<float>(r));
      continue;
    }
    const double s = spline[static_cast<size_t>(k)].x;
    const int L = clampColumn(std::trunc(s - K), last);
    const int E = clampColumn(std::trunc(s + K), last);
    // The ends swap with the direction. For s = 300 and K = 50 the scan covers 350 down to 251, or
    // else 250 up to 349.
    if (direction == 2) {
      scanRow(silhouette, table.rows[r], r, direction, E, L);
    } else {
      scanRow(silhouette, table.rows[r], r, direction, L, E);
    }
  }

  for (int r = firstRow(std::trunc(p[16].y)); r < R; ++r) {
    scanRow(silhouette, table.rows[r], r, direction, x0, xB);
  }
  return true;
}

std::vector<float> smoothSeries(std::vector<float> values) {
  if (values.empty()) return values;
  // Wraps the vector's buffer without copying. The matrix is one row high and its border repeats
  // that row, so the 5 x 5 filters below act as a median and a mean of 5 neighbours.
  const cv::Mat series(1, static_cast<int>(values.size()), CV_32F, values.data());
  cv::Mat median, mean;
  cv::medianBlur(series, median, 5);
  cv::blur(median, mean, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  cv::Mat chosen(series.size(), CV_32F);
  for (int i = 0; i < series.cols; ++i) {
    const float m = median.at<float>(0, i);
    const float a = mean.at<float>(0, i);
    // The mean is taken over the medians, not the raw values. Median 10 with mean 11.5 keeps 10;
    // with mean 13 it becomes 13.
    chosen.at<float>(0, i) = std::fabs(a - m) < 2.f ? m : a;
  }
  cv::Mat smoothed;
  cv::blur(chosen, smoothed, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  return std::vector<float>(smoothed.ptr<float>(0), smoothed.ptr<float>(0) + smoothed.cols);
}

ContourTable fillContourGaps(ContourTable table) {
  ContourTable filled = table;
  for (size_t i = 0; i + 1 < table.rows.size(); ++i) {
    if (table.rows[i].xs.empty() || table.rows[i + 1].xs.empty()) continue;
    const float c = table.rows[i].xs[0];
    const float e = table.rows[i + 1].xs[0];
    const double gap = std::fabs(static_cast<double>(c) - e);
    // Written so that a NaN gap is skipped too; it would fail both comparisons.
    if (!(gap > 1 && gap < kMaxGap)) continue;
    std::vector<float>& xs = filled.rows[i].xs;
    const float step = c > e ? -1.f : 1.f;
    // For c = 100 and e = 97 this appends 99 and 98; the lower row's own 97 is left out. Appending
    // keeps xs[0], which the lookups read, unchanged.
    for (int k = 1;; ++k) {
      const float v = c + step * static_cast<float>(k);
      if (c > e ? !(v > e) : !(v < e)) break;
      xs.push_back(v);
    }
  }
  return filled;
}

cv::Point2d contourPointAtRow(const ContourTable& table, float y) {
  const Rows rows(table);
  if (rows.inside(y)) {
    if (const ContourRow* row = rows.row(y)) return {row->xs[0], y};
  }
  return {0, y};
}

bool contourPointsBetweenRows(const ContourTable& table, float y0, float y1,
                              std::vector<cv::Point2d>& out) {
  return betweenRows(table, y0, y1, out, false);
}

bool contourPointsBetweenRowsClipped(const ContourTable& table, float y0, float y1,
                                     std::vector<cv::Point2d>& out) {
  return betweenRows(table, y0, y1, out, true);
}

cv::Point2d contourMinX(const ContourTable& table, float y0, float y1) {
  return extremeX(table, y0, y1, [](float x, float best) { return x < best; });
}

cv::Point2d contourMinXLast(const ContourTable& table, float y0, float y1) {
  return extremeX(table, y0, y1, [](float x, float best) { return x <= best; });
}

cv::Point2d contourMaxX(const ContourTable& table, float y0, float y1) {
  return extremeX(table, y0, y1, [](float x, float best) { return x > best; });
}

cv::Point2d contourMaxXLast(const ContourTable& table, float y0, float y1) {
  return extremeX(table, y0, y1, [](float x, float best) { return x >= best; });
}

bool signChangeBounds(std::vector<float> values, int position, int& lower, int& upper) {
  const int n = static_cast<int>(values.size());
  lower = 0;
  upper = n - 1;
  if (position < 0 || position >= n) return true;
  const float v = values[position];
  for (int j = position; j >= 1; --j) {
    // A zero never counts as a flip, and v = 0 leaves both defaults. For {1, -1, 2, 3, -4} and
    // position 3 the bounds are 1 and 4, the first entries of opposite sign on either side.
    if (v * values[j] < 0) {
      lower = j;
      break;
    }
  }
  for (int i = position; i < n; ++i) {
    if (v * values[i] < 0) {
      upper = i;
      break;
    }
  }
  return true;
}

int indexOfMaxAbs(std::vector<float> values) {
  int best = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    if (std::fabs(values[i]) > std::fabs(values[best])) best = static_cast<int>(i);
  }
  return best;
}

bool circleFromPoints(cv::Point2d p1, cv::Point2d p2, cv::Point2d p3, cv::Point2d& centre,
                      float& radius) {
  const float x1 = static_cast<float>(p1.x), y1 = static_cast<float>(p1.y);
  const float x2 = static_cast<float>(p2.x), y2 = static_cast<float>(p2.y);
  const float x3 = static_cast<float>(p3.x), y3 = static_cast<float>(p3.y);
  // Twice the signed area of the triangle, which vanishes when the points lie on one line; it is
  // the divisor below.
  const float g = (x1 - x3) * (y1 - y2) - (y1 - y3) * (x1 - x2);
  // NaN counts as collinear too: there is no circle to report.
  if (!(std::fabs(g) >= 1e-5f)) {
    radius = -1.f;
    centre = cv::Point2d(0, 0);
    return false;
  }
  // Subtracting the circle equations of two points cancels the squares of the centre and leaves a
  // linear equation; h and l are the right-hand sides for points 1, 2 and 1, 3. For (0, 0), (2,
  // 0), (0, 2) both are -2 and g is -4, giving centre (1, 1).
  const float h = ((y1 * y1 - y2 * y2) + (x1 * x1 - x2 * x2)) / 2.f;
  const float l = ((y1 * y1 - y3 * y3) + (x1 * x1 - x3 * x3)) / 2.f;
  const float cx = -(h * (y1 - y3) - l * (y1 - y2)) / g;
  const float cy = -(l * (x1 - x2) - h * (x1 - x3)) / g;
  centre = cv::Point2d(cx, cy);
  radius = std::hypot(x1 - cx, y1 - cy);
  return true;
}

bool pointLineDistances(std::vector<cv::Point2d> points, std::vector<float>& out, cv::Point2d a,
                        cv::Point2d b) {
  out.clear();
  out.reserve(points.size());
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  for (const cv::Point2d& p : points) {
    if (!(length > 0)) {
      out.push_back(0.f);
      continue;
    }
    // The sign tells the side: for a = (0, 0) and b = (10, 0) the point (5, 3) gives +3, and
    // swapping a and b gives -3.
    const double cross = (b.x - a.x) * p.y + (a.y - b.y) * p.x + (a.x * b.y - a.y * b.x);
    out.push_back(static_cast<float>(cross / length));
  }
  return true;
}

cv::Point2d minSlopePoint(cv::Point2d reference, std::vector<cv::Point2d> points) {
  if (points.empty()) return reference;
  const auto slope = [&](const cv::Point2d& p) {
    // A point straight above or below the reference divides by zero and gets an infinite slope, so
    // it loses to one with a finite slope.
    return std::fabs(static_cast<float>(reference.y - p.y) / static_cast<float>(reference.x - p.x));
  };
  size_t best = 0;
  float bestSlope = slope(points[0]);
  for (size_t i = 1; i < points.size(); ++i) {
    const float s = slope(points[i]);
    if (s < bestSlope) {
      best = i;
      bestSlope = s;
    }
  }
  return points[best];
}
