/*
 * Draws a double-eyelid crease for both eyes, either into a mask or as a coloured line with a soft
 * shade on a picture. Landmarks, adjusted to the lid pixels of a label map, become six anchors per
 * eye. A cubic fitted to the anchors gives one row per column, and a shared walk over these
 * columns visits the line and the band around it. Small inputs are drawn on an enlarged copy and
 * brought back to size. The right eye is drawn on the result of the left one, so that both end up
 * in the same output.
 */
#include "ImageProcess_eyelid.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "ImageProcess_blend.h"
#include "ImageProcess_curves.h"
#include "Landmarks.h"

namespace {

// Pictures below this area are drawn on an enlarged copy of about this area, so that line
// thickness and fades behave alike for pictures of any size.
constexpr double kWorkingArea = 2000000.0;
constexpr int kTopLid = 12;

// Truncates to a valid row. The negated test sends NaN to row 0 before it can reach the cast.
int clampRow(double v, int rows) {
  if (!(v > 0)) return 0;
  if (v >= rows - 1) return rows - 1;
  return static_cast<int>(v);
}

// One crease at the working scale: the columns it covers, its row in each, and the strength
// and band thickness of each column.
struct Crease {
  cv::Mat work;  // the picture or mask, enlarged when small
  double f = 1;  // enlargement factor
  int X = 0;     // first column
  // minX and maxX are the anchors' span, w is the line width, and Z is the length of the fade at
  // each end, 6 % of the span.
  float minX = 0, maxX = 0, w = 0, Z = 0;
  // Full strength holds from column off up to, but not including, column stop.
  int off = 0, stop = 0;
  std::vector<int> rowOf;  // row of column X + i

  // Strength rises over the first Z columns and falls over the last. With a span of 100 to 200, Z
  // is 6, off is 106 and stop is 194: column 103 gets trunc(3 / 6 * 255) = 127, column 150 gets
  // 255, and column 197 gets 127 again.
  int strength(int c) const {
    double s;
    if (c < off) {
      s = std::trunc(std::trunc(static_cast<float>(c) - minX) / Z * 255.f);
    } else if (c < stop) {
      s = 255;
    } else {
      s = std::min(255.0,
                   std::trunc(static_cast<double>((maxX - static_cast<float>(c)) / Z * 255.f)));
    }
    return static_cast<int>(std::max(0.0, std::min(255.0, s)));
  }

  // Calls visit(column, row, strength) for the curve pixel of every column, then for the band
  // around the curve (columns before maxX only).
  template <typename Visit>
  void forEachPixel(Visit visit) const {
    const int rows = work.rows;
    for (size_t i = 0; i < rowOf.size(); ++i) {
      const int c = X + static_cast<int>(i);
      visit(c, rowOf[i], strength(c));
    }
    // The band lies mostly above the curve: w = 10 gives offsets -10 to 0. Limiting both ends by
    // the row count bounds the loop even for a huge w.
    const double kFirst = std::max(std::trunc(-static_cast<double>(w)), -static_cast<double>(rows));
    const double kEnd = std::min(0.1 * static_cast<double>(w), static_cast<double>(rows));
    for (size_t i = 0; i < rowOf.size(); ++i) {
      const int c = X + static_cast<int>(i);
      if (!(static_cast<float>(c) < maxX)) break;
      const int s = strength(c);
      // Clamping can send several offsets to the same edge row, and offset 0 revisits the curve
      // pixel. A visitor must therefore set values rather than add to them.
      for (double k = kFirst; k < kEnd; k += 1) visit(c, clampRow(rowOf[i] + k, rows), s);
    }
  }
};

// Prepares the columns, rows and fades of one crease on a clone, so the caller's picture is not
// drawn on. After a false return the crease may be half filled and must not be used.
bool buildCrease(const cv::Mat& picture, std::vector<cv::Point2d> anchors, float w, Crease& cr) {
  if (!(w > 0)) return false;
  const double area = static_cast<double>(picture.rows) * picture.cols;
  if (area == 0) return false;
  cr.work = picture.clone();
  // A 1000 x 500 picture has a quarter of the working area, so f is 2. Larger pictures get f below
  // 1 but are not shrunk, which is why later steps test f > 1 before scaling back.
  cr.f = std::sqrt(kWorkingArea / area);
  if (cr.f > 1) {
    cv::resize(cr.work, cr.work, cv::Size(), cr.f, cr.f, cv::INTER_LINEAR);
    // Anchors and line width must grow with the picture, or the crease would land in the wrong
    // place.
    for (cv::Point2d& a : anchors) a *= cr.f;
    w = static_cast<float>(w * cr.f);
  }
  for (const cv::Point2d& a : anchors) {
    // NaN would break the ordering the sort relies on, and neither NaN nor infinity can be turned
    // into a column number.
    if (!(std::isfinite(a.x) && std::isfinite(a.y))) {
      LOG(ERROR) << "anchors err";
      return false;
    }
  }
  dropRepeatedX(anchors);
  // A cubic has four coefficients, so it takes at least four different columns to determine it.
  if (anchors.size() < 4) {
    LOG(ERROR) << "anchors size error";
    return false;
  }
  sortPointsByX(anchors);
  std::vector<float> xs, ys;
  for (const cv::Point2d& a : anchors) {
    xs.push_back(static_cast<float>(a.x));
    ys.push_back(static_cast<float>(a.y));
  }
  cr.minX = *std::min_element(xs.begin(), xs.end());
  cr.maxX = *std::max_element(xs.begin(), xs.end());
  // Checked before the columns are walked: they index the picture.
  if (cr.minX < 0 || cr.maxX >= static_cast<float>(cr.work.cols)) {
    LOG(ERROR) << "anchors err";
    return false;
  }
  const std::vector<float> coefficients = polyfit(xs, ys, 3);
  cr.X = static_cast<int>(cr.minX);
  cr.rowOf.clear();
  for (int c = cr.X; static_cast<float>(c) <= cr.maxX; ++c) {
    // The cubic can swing outside the picture between or beyond anchor rows, so each row is
    // clamped before it is stored.
    cr.rowOf.push_back(
        clampRow(std::trunc(polyval(coefficients, static_cast<float>(c))), cr.work.rows));
  }
  const float L = cr.maxX - cr.minX;
  // Anchors that differ as doubles can still become equal as floats. A zero span would make Z
  // zero, and the fades divide by Z.
  if (L == 0) return false;
  cr.w = w;
  cr.Z = 0.06f * L;
  cr.off = static_cast<int>(cr.minX + cr.Z);
  cr.stop = static_cast<int>(static_cast<double>(cr.minX) + 0.94 * static_cast<double>(L));
  return true;
}

// Mean B, G, R of the picture pixels in columns from trunc(c0) while c <= c1 and rows from
// trunc(r0) while r < r1, whole-number division; false when the band holds no pixel.
bool bandMean(const cv::Mat& picture, double c0, double c1, double r0, double r1, cv::Vec3i& mean) {
  // Bounds stay in double until they are clipped to the picture. A NaN bound fails the loop tests
  // and reversed bounds hold no pixel, so both end in a count of zero instead of a bad index.
  const double cFirst = std::max(std::trunc(c0), 0.0);
  const double cLast = std::min(c1, static_cast<double>(picture.cols - 1));
  const double rFirst = std::max(std::trunc(r0), 0.0);
  const double rEnd = std::min(r1, static_cast<double>(picture.rows));
  long long sum[3] = {0, 0, 0};
  long long count = 0;
  for (double r = rFirst; r < rEnd; r += 1) {
    const cv::Vec3b* row = picture.ptr<cv::Vec3b>(static_cast<int>(r));
    for (double c = cFirst; c <= cLast; c += 1) {
      const cv::Vec3b& px = row[static_cast<int>(c)];
      for (int k = 0; k < 3; ++k) sum[k] += px[k];
      ++count;
    }
  }
  if (count == 0) return false;
  for (int k = 0; k < 3; ++k) mean[k] = static_cast<int>(sum[k] / count);
  return true;
}

// Darkens a mean colour by a separate amount per channel. The floor at 0 matters because a
// negative value would wrap as a byte: 50 - 70 would become 236.
cv::Vec3b shifted(const cv::Vec3i& mean, int b, int g, int r) {
  return cv::Vec3b(static_cast<uchar>(std::max(mean[0] - b, 0)),
                   static_cast<uchar>(std::max(mean[1] - g, 0)),
                   static_cast<uchar>(std::max(mean[2] - r, 0)));
}

cv::Point rounded(cv::Point2d p) { return cv::Point(cvRound(p.x), cvRound(p.y)); }

// Twelve vertices: the lifted crease ends, the lid points, and the brow points pulled 40 %
// towards the crease; then lifted once more by `lift`.
std::vector<cv::Point> shadePolygon(const std::vector<cv::Point2d>& A, const LandmarkList& p,
                                    const int (&lid)[5], const int (&brow)[5], float lift) {
  std::vector<cv::Point> poly;
  poly.push_back(rounded(A[0]));
  for (int i : lid) poly.push_back(rounded(p[i]));
  poly.push_back(rounded(A[5]));
  // Brow entry i is paired with anchor 5 - i, so the outline walks back along the crease to its
  // start. A brow point at row 100 and an anchor at row 150 give row 120.
  for (int i = 0; i < 5; ++i) poly.push_back(rounded(0.6 * p[brow[i]] + 0.4 * A[5 - i]));
  for (cv::Point& v : poly) v.y = static_cast<int>(static_cast<float>(v.y) - lift);
  return poly;
}

}  // namespace

// Least-squares fit through a QR decomposition; row i of the matrix holds 1, x, x^2 and so on. The
// result has degree + 1 coefficients, lowest power first, and is all zeros when the inputs are
// empty or differ in length.
std::vector<float> polyfit(std::vector<float> x, std::vector<float> y, unsigned char degree) {
  const int n = static_cast<int>(x.size());
  const int m = degree + 1;
  if (n == 0 || x.size() != y.size()) return std::vector<float>(static_cast<size_t>(m), 0.f);
  Eigen::MatrixXf A(n, m);
  Eigen::VectorXf b(n);
  for (int i = 0; i < n; ++i) {
    float v = 1.f;
    for (int k = 0; k < m; ++k) {
      A(i, k) = v;
      v *= x[i];
    }
    b(i) = y[i];
  }
  const Eigen::VectorXf c = A.householderQr().solve(b);
  return std::vector<float>(c.data(), c.data() + m);
}

// Expects the lowest power first, the order polyfit returns: coefficients 1, 2, 3 at x = 2 give 1
// + 4 + 12 = 17.
float polyval(std::vector<float> coefficients, float x) {
  float sum = 0.f;
  for (size_t k = 0; k < coefficients.size(); ++k) {
    const double term = static_cast<double>(coefficients[k]) *
                        std::pow(static_cast<double>(x), static_cast<double>(k));
    sum = static_cast<float>(static_cast<double>(sum) + term);
  }
  return sum;
}

cv::Rect maskBoundingRect(cv::Mat mask) {
  int minC = mask.cols, minR = mask.rows, maxC = 0, maxR = 0;
  if (mask.type() != CV_8UC1) {
    LOG(ERROR) << "maskBoundingRect: mask must be 8-bit single channel (type " << mask.type()
               << ")";
  } else {
    for (int r = 0; r < mask.rows; ++r) {
      const uchar* row = mask.ptr<uchar>(r);
      for (int c = 0; c < mask.cols; ++c) {
        if (!row[c]) continue;
        minC = std::min(minC, c);
        maxC = std::max(maxC, c);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
      }
    }
  }
  return cv::Rect(minC, minR, maxC - minC, maxR - minR);
}

bool doubleEyelidMap(cv::Mat picture, std::vector<cv::Point2d> anchors, cv::Mat& output, float w,
                     const unsigned char* colour) {
  // An empty picture passes this check and is turned away by the area test in buildCrease.
  if (!picture.empty() && picture.type() != CV_8UC3) {
    LOG(ERROR) << "doubleEyelidMap: picture must be 8-bit BGR (type " << picture.type() << ")";
    return false;
  }
  if (!colour) return false;
  Crease cr;
  if (!buildCrease(picture, std::move(anchors), w, cr)) return false;
  cv::Mat N = cv::Mat::zeros(cr.work.size(), CV_8UC1);
  cr.forEachPixel([&](int c, int r, int s) { N.at<uchar>(r, c) = static_cast<uchar>(s); });
  // The blur softens the hard edges of the band before its strength becomes the blend mask.
  cv::GaussianBlur(N, N, cv::Size(5, 5), 0, 0, cv::BORDER_REFLECT_101);
  cv::Mat alpha;
  // Limits the paint to about 85 % opacity: strength 255 becomes 217, so some of the skin still
  // shows through.
  N.convertTo(alpha, CV_8U, 0.85);
  const cv::Mat paint(cr.work.size(), cr.work.type(), cv::Scalar(colour[0], colour[1], colour[2]));
  cv::Mat painted = maskBlend(cr.work, paint, alpha);
  if (cr.f > 1) {
    // Only the line is taken back from the enlarged copy: the round trip through the working
    // scale would soften every other pixel of the picture.
    cv::Mat small, reach;
    cv::resize(painted, small, picture.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(alpha, reach, picture.size(), 0, 0, cv::INTER_LINEAR);
    painted = picture.clone();
    small.copyTo(painted, reach);
  }
  // The output is assigned last, so it keeps its old content when an earlier step fails.
  output = painted;
  return true;
}

bool doubleEyelid(cv::Mat& mask, std::vector<cv::Point2d> anchors, float w) {
  if (!mask.empty() && mask.type() != CV_8UC1) {
    LOG(ERROR) << "doubleEyelid: mask must be 8-bit single channel (type " << mask.type() << ")";
    return false;
  }
  Crease cr;
  if (!buildCrease(mask, std::move(anchors), w, cr)) return false;
  // The strength is ignored here: a mask crease is 255 along its whole length, without fades at
  // the ends.
  cr.forEachPixel([&](int c, int r, int) { cr.work.at<uchar>(r, c) = 255; });
  cv::Mat result = cr.work;
  if (cr.f > 1) {
    // Scaling by 1 / f can round to a size one pixel off. The second resize then asks for the
    // exact size, so the mask keeps its dimensions.
    cv::resize(cr.work, result, cv::Size(), 1 / cr.f, 1 / cr.f, cv::INTER_LINEAR);
    if (result.size() != mask.size())
      cv::resize(cr.work, result, mask.size(), 0, 0, cv::INTER_LINEAR);
  }
  mask = result;
  return true;
}

bool doubleEyelidCreases(const cv::Mat& labelMap, const LandmarkList& landmarks, int type,
                         EyelidCreases& out) {
  // One row per type. Column 0 is the outward shift of the first anchor in units of a; columns 1
  // to 6 are the upward shifts of anchors 0 to 5 in units of s.
  static const double kTable[3][7] = {{2.0, 0.2, 1.8, 1.6, 1.4, 1.1, 1.6},
                                      {2.3, 0.5, 2.1, 2.0, 1.4, 1.2, 1.6},
                                      {1.8, 0.01, 1.6, 1.7, 2.0, 1.2, 1.5}};
  if (type < 0 || type > 2) {
    LOG(ERROR) << "no such type of doubleEyelids";
    return false;
  }
  // Landmarks are indexed up to 105 below, so lm::kCount has to be larger than that.
  if (landmarks.size() < static_cast<size_t>(lm::kCount) || labelMap.empty() ||
      labelMap.type() != CV_8UC1) {
    LOG(ERROR) << "doubleEyelidCreases: needs " << lm::kCount
               << " landmarks and an 8-bit label map (" << landmarks.size() << " landmarks, type "
               << labelMap.type() << ")";
    return false;
  }
  const LandmarkList& p = landmarks;
  // The comparison yields 255 for lid pixels and 0 elsewhere, the two values the search below
  // tests for.
  const cv::Mat lid = labelMap == kTopLid;
  std::vector<cv::Point2d> L = {p[66], p[67], p[68], p[69], p[70]};
  // The right eye is listed with falling indices so that entry 0 is, as on the left, the end whose
  // extra anchor is pushed outwards.
  std::vector<cv::Point2d> R = {p[79], p[78], p[77], p[76], p[75]};
  const std::vector<cv::Point2d> L0 = L, R0 = R;
  // Rows searched for an eye's lid: its ring's box widened by half the box's height each way.
  // A parser's stray lid labels elsewhere in the column (down the cheek, at the crop's edge)
  // must not pull the crease away from the eye.
  struct Rows {
    int first, last;
  };
  const auto near = [&](int ringFirst, int ringLast) {
    double top = p[ringFirst].y, bottom = top;
    for (int i = ringFirst; i <= ringLast; ++i) {
      top = std::min(top, p[i].y);
      bottom = std::max(bottom, p[i].y);
    }
    const double margin = (bottom - top) / 2;
    Rows rows{2, lid.rows - 1};  // the whole column when the ring has no usable box
    if (std::isfinite(top - margin) && std::isfinite(bottom + margin)) {
      rows.first = static_cast<int>(std::clamp(std::floor(top - margin), 2.0, double(lid.rows)));
      // The extra row is needed because the search looks at pairs of rows: with a ring from 100 to
      // 120 the margin is 10, and a lid pixel in row 130 is only found by testing row 131.
      rows.last = static_cast<int>(std::clamp(std::ceil(bottom + margin) + 1, 1.0, lid.rows - 1.0));
    }
    return rows;
  };
  const Rows leftRows = near(66, 73), rightRows = near(75, 82);
  // Each lid point moves onto the lowest lid pixel of its column, among those rows, that has
  // skin below it.
  const auto snap = [&](cv::Point2d& q, Rows rows) {
    const double x = std::trunc(q.x);
    // Also rejects NaN. A point outside the map keeps its landmark position.
    if (!(x >= 0 && x < lid.cols)) return;
    const int c = static_cast<int>(x);
    for (int n = rows.last; n >= rows.first; --n) {
      // Scanning upwards makes the first hit the lowest edge. Lid pixels in rows 95 to 99 match at
      // n = 100 and set y to 99; a column without a match leaves the point unchanged.
      if (lid.at<uchar>(n, c) == 0 && lid.at<uchar>(n - 1, c) == 255) {
        q.y = n - 1;
        return;
      }
    }
  };
  for (int k = 0; k < 5; ++k) {
    snap(L[k], leftRows);
    snap(R[k], rightRows);
  }
  // Smaller y is higher in the picture, so min lets a point move only up from its landmark and max
  // only down. The middle points, index 2, take the found row as it is.
  L[0].y = std::min(L[0].y, L0[0].y);
  L[1].y = std::min(L[1].y, L0[1].y);
  L[3].y = std::min(L[3].y, L0[3].y);
  L[4].y = std::max(L[4].y, L0[4].y);
  R[0].y = std::max(R[0].y, R0[0].y);
  R[1].y = std::min(R[1].y, R0[1].y);
  R[3].y = std::min(R[3].y, R0[3].y);
  R[4].y = std::min(R[4].y, R0[4].y);

  // Width over height, held within 5.5 to 7.5: 60 by 10 gives 6 and 60 by 5 gives 7.5. A zero
  // height gives 5.5 instead of a division by zero.
  const auto ratio = [](double width, double height) {
    const float den = static_cast<float>(height);
    if (den == 0.f) return 5.5f;
    const float q = static_cast<float>(width) / den;
    if (!(q >= 5.5f)) return 5.5f;  // NaN too
    return std::min(q, 7.5f);
  };
  const float qL = ratio(p[70].x - p[66].x, p[104].y - p[68].y);
  const float qR = ratio(p[79].x - p[75].x, p[105].y - p[77].y);
  out.aL = 0.1f * static_cast<float>(std::fabs(L[4].x - L[0].x));
  out.aR = 0.1f * static_cast<float>(std::fabs(R[4].x - R[0].x));
  // The lift follows both eye width and shape. A lid span of 100 gives aL = 10, and a ratio of 6
  // makes sL = 9; for type 0 the second anchor then rises by 1.8 * 9 = 16.2 pixels before
  // truncation.
  out.sL = qL * 0.15f * out.aL;
  out.sR = qR * 0.15f * out.aR;
  const double* t = kTable[type];
  const auto anchors = [t](const std::vector<cv::Point2d>& lidPts, double a, double s,
                           double sign) {
    std::vector<cv::Point2d> A;
    // This sixth anchor lies beyond the lid's end, so the crease reaches past the eye corner.
    A.emplace_back(std::trunc(lidPts[0].x + sign * t[0] * a), std::trunc(lidPts[0].y - t[1] * s));
    A.emplace_back(std::trunc(lidPts[0].x), std::trunc(lidPts[0].y - t[2] * s));
    for (int k = 1; k < 5; ++k) {
      A.emplace_back(std::trunc(lidPts[k].x), std::trunc(lidPts[k].y - t[k + 2] * s));
    }
    return A;
  };
  out.left = anchors(L, out.aL, out.sL, -1);
  out.right = anchors(R, out.aR, out.sR, +1);
  // The left eye's span sets the line width for both eyes, so the two creases are equally thick.
  out.w = 0.03f * static_cast<float>(std::fabs(L[4].x - L[0].x));
  return true;
}

// Both eyes go into the same mask, one after the other. If the right one fails, the mask already
// holds the left crease.
bool drawDoubleEyelidMask(cv::Mat& mask, cv::Mat labelMap, LandmarkList landmarks, int type) {
  EyelidCreases creases;
  if (!doubleEyelidCreases(labelMap, landmarks, type, creases)) return false;
  if (!doubleEyelid(mask, creases.left, creases.w)) {
    LOG(ERROR) << "doubleEyelid left error";
    return false;
  }
  if (!doubleEyelid(mask, creases.right, creases.w)) {
    LOG(ERROR) << "doubleEyelid right error";
    return false;
  }
  return true;
}

bool pasteDoubleEyelid1(cv::Mat& picture, cv::Mat labelMap, LandmarkList landmarks, float height,
                        int type) {
  if (picture.empty() || picture.type() != CV_8UC3) {
    LOG(ERROR) << "pasteDoubleEyelid1: picture must be 8-bit BGR (type " << picture.type() << ")";
    return false;
  }
  EyelidCreases creases;
  if (!doubleEyelidCreases(labelMap, landmarks, type, creases)) return false;
  const LandmarkList& p = landmarks;

  // Positive heights raise the crease, negative ones lower it with less effect. For a brow-to-lid
  // distance of 80, height 100 gives t = 1 and a lift of 8 pixels, while -100 gives t = -0.4 and a
  // drop of 3.2.
  const float t = static_cast<float>(height > 0 ? height * 0.5 : height / 5.0) / 50.f;
  const float hL = static_cast<float>(0.1 * std::fabs(p[68].y - p[40].y)) * t;
  const float hR = static_cast<float>(0.1 * std::fabs(p[77].y - p[48].y)) * t;
  for (cv::Point2d& a : creases.left) a.y -= hL;
  for (cv::Point2d& a : creases.right) a.y -= hR;

  // Skin between brow and eye, the middle 40 % of the way down.
  cv::Vec3i leftMean, rightMean;
  // Both means are sampled before anything is painted, so the first crease cannot tint the colour
  // of the second.
  const bool leftBand = bandMean(picture, p[41].x, p[39].x, 0.7 * p[40].y + 0.3 * p[68].y,
                                 0.3 * p[40].y + 0.7 * p[68].y, leftMean);
  const bool rightBand = bandMean(picture, p[49].x, p[47].x, 0.7 * p[48].y + 0.3 * p[77].y,
                                  0.3 * p[48].y + 0.7 * p[77].y, rightMean);
  if (!leftBand) {
    // No skin sampled above the left eye: the right eye's band, else the whole picture.
    if (rightBand) {
      leftMean = rightMean;
    } else {
      const cv::Scalar m = cv::mean(picture);
      leftMean = cv::Vec3i(static_cast<int>(m[0]), static_cast<int>(m[1]), static_cast<int>(m[2]));
    }
  }
  const cv::Vec3b leftColour = shifted(leftMean, 70, 70, 70);
  const cv::Vec3b shadeColour = shifted(leftMean, 59, 62, 56);
  // The left mean has been settled by now, whatever its source, so the right eye can borrow its
  // colour.
  const cv::Vec3b rightColour = rightBand ? shifted(rightMean, 70, 70, 70) : leftColour;

  cv::Mat tmp;
  if (!doubleEyelidMap(picture, creases.left, tmp, creases.w, leftColour.val)) {
    LOG(ERROR) << "doubleEyelidMap left error";
    return false;
  }
  cv::Mat painted;
  // Paints onto the left eye's result. The caller's picture is replaced only at the very end, so a
  // failure here leaves it unchanged.
  if (!doubleEyelidMap(tmp, creases.right, painted, creases.w, rightColour.val)) {
    LOG(ERROR) << "doubleEyelidMap right error";
    return false;
  }

  static const int kLeftLid[5] = {66, 67, 68, 69, 70};
  static const int kLeftBrow[5] = {38, 39, 40, 41, 33};
  static const int kRightLid[5] = {79, 78, 77, 76, 75};
  static const int kRightBrow[5] = {50, 49, 48, 47, 46};
  const std::vector<std::vector<cv::Point>> polygons = {
      shadePolygon(creases.left, p, kLeftLid, kLeftBrow, hL),
      shadePolygon(creases.right, p, kRightLid, kRightBrow, hR)};

  int k = static_cast<int>((p[70].x - p[66].x) / 10);
  // Odd sizes give the kernels a centre pixel, so the shade does not drift: an eye width of 85
  // gives 8, which becomes 9.
  if (k % 2 == 0) ++k;
  // The upper limit is made odd as well, so k stays odd after clamping and is at least 1.
  k = std::max(1, std::min(k, std::max(1, std::min(picture.cols, picture.rows)) | 1));

  // The shade spreads at most k pixels beyond its polygons: work on that part of the picture.
  std::vector<cv::Point> all = polygons[0];
  all.insert(all.end(), polygons[1].begin(), polygons[1].end());
  // Each blur reaches (k - 1) / 2 pixels. For k = 9 two passes reach 8, well inside the margin of
  // 20, so the cut-out does not clip the fade.
  const int margin = 2 * k + 2;
  const cv::Rect bounds = cv::boundingRect(all);
  const cv::Rect roi = cv::Rect(bounds.x - margin, bounds.y - margin, bounds.width + 2 * margin,
                                bounds.height + 2 * margin) &
                       cv::Rect(0, 0, picture.cols, picture.rows);
  if (roi.area() > 0) {
    cv::Mat shade = cv::Mat::zeros(roi.size(), CV_8UC1);
    // The offset moves the polygons from picture coordinates into those of the cut-out.
    cv::fillPoly(shade, polygons, cv::Scalar(255), cv::LINE_8, 0, -roi.tl());
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
    // Each erosion pulls the edge inwards by about as much as the following blur spreads it, so
    // the shade fades out near its outline.
    for (int pass = 0; pass < 2; ++pass) {
      cv::erode(shade, shade, element);
      cv::blur(shade, shade, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    }
    // This view shares its pixels with painted, so the writes below land in the result.
    cv::Mat region = painted(roi);
    for (int y = 0; y < shade.rows; ++y) {
      const uchar* m = shade.ptr<uchar>(y);
      cv::Vec3b* px = region.ptr<cv::Vec3b>(y);
      for (int x = 0; x < shade.cols; ++x) {
        if (!m[x]) continue;
        // The shade covers at most a quarter: at mask 255, shade 80 over pixel 160 gives 20 + 120
        // = 140.
        const float a = 0.25f * (static_cast<float>(m[x]) / 255.f);
        for (int c = 0; c < 3; ++c) {
          px[x][c] = static_cast<uchar>(static_cast<int>(static_cast<float>(shadeColour[c]) * a +
                                                         static_cast<float>(px[x][c]) * (1.f - a)));
        }
      }
    }
  }
  picture = painted;
  return true;
}
