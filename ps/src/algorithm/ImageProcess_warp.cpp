/*
 * Moves picture content locally by walking over destination pixels and computing for each one the
 * source position it should show. The public workers check that pictures and maps agree, wrap them
 * in raw views and run a region loop, which tests the source position before WarpTarget samples
 * it. The same position also feeds the landmark index map, so landmarks travel with the pixels and
 * can be read back as coordinates afterwards. Pixels that a loop skips keep what the destination
 * held, so destination picture and map need their content before a worker runs.
 */
#include "ImageProcess_warp.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Per-pixel arithmetic is single precision on purpose: results must match pixel for pixel
// whatever the build, so nothing here may be reassociated or fused.

namespace {

// Row-pointer view of one picture for the inner loops (no Mat accessors per pixel).
struct View {
  // Borrowed pointer: the view holds no reference, so the Mat it came from must outlive it. The
  // step counts bytes and may exceed the pixel bytes of a row, as in a sub-picture.
  uchar* data;
  size_t step;
  uchar* row(int y) const { return data + static_cast<size_t>(y) * step; }
};

View viewOf(const cv::Mat& m) { return {m.data, m.step[0]}; }

// Blends the four pixels around (x, y) and cuts off the fraction. Row y0 + 1 and column x0 + 1 are
// read even when fx or fy is 0, so callers keep x below cols - 1 and y below rows - 1. With fx =
// 0.25 and fy = 0.5 the weights are 0.375 for each left pixel and 0.125 for each right one.
inline void sampleInto(const View& src, float x, float y, uchar* out) {
  const int x0 = static_cast<int>(x);
  const int y0 = static_cast<int>(y);
  const float fx = x - static_cast<float>(x0);
  const float fy = y - static_cast<float>(y0);
  const uchar* r0 = src.row(y0) + 3 * x0;
  const uchar* r1 = src.row(y0 + 1) + 3 * x0;
#if defined(__SSE2__)
  // The three channels side by side: the same single-precision products and sums per lane.
  // Each pixel is read as four bytes that stay inside the two-pixel span: the left one from its
  // start (the fourth byte is the right pixel's blue), the right one from one byte before it.
  const __m128i zero = _mm_setzero_si128();
  const auto widen = [zero](__m128i bytes) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  };
  const auto left = [&](const uchar* p) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    return widen(_mm_cvtsi32_si128(static_cast<int>(u)));
  };
  // Four bytes from p + 3 would include p + 6, past the buffer when the right pixel is the
  // picture's last. Reading p + 2 .. p + 5 avoids that, and the shift drops the lowest byte, which
  // belongs to the left pixel.
  const auto right = [&](const uchar* p) {
    std::uint32_t u;
    std::memcpy(&u, p + 2, 4);
    return widen(_mm_cvtsi32_si128(static_cast<int>(u >> 8)));
  };
  const __m128 vfx = _mm_set1_ps(fx);
  const __m128 vfy = _mm_set1_ps(fy);
  const __m128 gx = _mm_set1_ps(1.f - fx);
  const __m128 gy = _mm_set1_ps(1.f - fy);
  // Summed from the upper right pixel on, as in the scalar branch: float sums depend on their
  // order, and a last-bit difference next to a whole number would change the truncated byte.
  __m128 v = _mm_mul_ps(_mm_mul_ps(right(r0), vfx), gy);
  v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(left(r0), gx), gy));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(left(r1), gx), vfy));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(right(r1), vfx), vfy));
  // Values lie in 0 .. 255, so the saturating packs only narrow them.
  const __m128i q = _mm_cvttps_epi32(v);
  const std::uint32_t packed = static_cast<std::uint32_t>(
      _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, zero), zero)));
  // Three single-byte stores, because a four-byte one would overwrite the first channel of the
  // next destination pixel or run past the end of the buffer.
  out[0] = static_cast<uchar>(packed);
  out[1] = static_cast<uchar>(packed >> 8);
  out[2] = static_cast<uchar>(packed >> 16);
#else
  for (int c = 0; c < 3; ++c) {
    // P10*fx*(1-fy) + P00*(1-fx)*(1-fy) + P01*(1-fx)*fy + P11*fx*fy, in this order.
    const float v = static_cast<float>(r0[3 + c]) * fx * (1.f - fy) +
                    static_cast<float>(r0[c]) * (1.f - fx) * (1.f - fy) +
                    static_cast<float>(r1[c]) * (1.f - fx) * fy +
                    static_cast<float>(r1[3 + c]) * fx * fy;
    out[c] = static_cast<uchar>(static_cast<int>(v));
  }
#endif
}

// Indices are labels, so one is picked instead of blending them. Neighbours count whatever their
// weight: a lone landmark at (5, 5), sampled without any shift, shows up at (4, 4), (5, 4), (4, 5)
// and (5, 5).
inline uchar indexAt(const View& map, float x, float y) {
  const int x0 = static_cast<int>(x);
  const int y0 = static_cast<int>(y);
  const uchar* r0 = map.row(y0) + x0;
  const uchar* r1 = map.row(y0 + 1) + x0;
  uchar v = kNoLandmark;
  if (r0[0] != kNoLandmark) v = r0[0];
  if (r0[1] != kNoLandmark) v = r0[1];
  if (r1[0] != kNoLandmark) v = r1[0];
  if (r1[1] != kNoLandmark) v = r1[1];
  return v;
}

// One destination pixel of every worker: picture and index map from the same source position.
struct WarpTarget {
  View src, dst, srcMap, dstMap;
  // Source and destination views must not share pixels, or later pixels would sample content that
  // is already warped. There is no range check here; the loops have to reject positions whose
  // right or lower neighbour lies outside.
  void write(int x, int y, float sx, float sy) const {
    sampleInto(src, sx, sy, dst.row(y) + 3 * x);
    dstMap.row(y)[x] = indexAt(srcMap, sx, sy);
  }
};

// Truncates toward zero and clamps to lo..hi; keeps huge or NaN coordinates from overflowing
// the int conversion (anything below lo or above hi is outside every region anyway).
int clampedTrunc(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  // Used for loop starts, where hi makes the loop empty: with 480 rows a start of 500 becomes 480,
  // which already fails y <= 479.
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

// The workers trust their region bounds, so the pictures must agree before any pixel is read.
bool checkWarpArgs(const char* worker, const cv::Mat& src, const cv::Mat& dst,
                   const cv::Mat& srcMap, const cv::Mat& dstMap) {
  // Only the source is tested for being empty; the others must equal its size, which rules out
  // empty ones as well.
  const bool ok = !src.empty() && src.type() == CV_8UC3 && dst.type() == CV_8UC3 &&
                  dst.size() == src.size() && srcMap.type() == CV_8UC1 &&
                  srcMap.size() == src.size() && dstMap.type() == CV_8UC1 &&
                  dstMap.size() == src.size();
  if (!ok) {
    LOG(ERROR) << worker << ": pictures and index maps must be 8-bit BGR and 8-bit gray of one"
               << " size (picture " << src.cols << "x" << src.rows << " type " << src.type()
               << ", destination " << dst.cols << "x" << dst.rows << " type " << dst.type()
               << ", maps " << srcMap.cols << "x" << srcMap.rows << " / " << dstMap.cols << "x"
               << dstMap.rows << ")";
  }
  return ok;
}

bool checkLayers(const char* worker, const cv::Mat& src, const cv::Mat& srcLayer,
                 const cv::Mat& dstLayer) {
  const bool ok = srcLayer.type() == CV_8UC1 && srcLayer.size() == src.size() &&
                  dstLayer.type() == CV_8UC1 && dstLayer.size() == src.size();
  if (!ok) {
    LOG(ERROR) << worker << ": label layers must be 8-bit gray of the picture's size (layers "
               << srcLayer.cols << "x" << srcLayer.rows << " / " << dstLayer.cols << "x"
               << dstLayer.rows << ")";
  }
  return ok;
}

// Each pixel reads from a point displaced against the offset (DX, DY), scaled by a weight per axis
// and the linear fade f. With r = 100, s = 100 and DX = 10, gx is 100; at the centre wx = (10000 /
// 10100)^2, about 0.98, and f = 1, so the pixel reads about 9.8 columns back.
void translationWarp(const WarpTarget& t, int cols, int rows, float ax, float ay, float bx,
                     float by, float r, float s) {
  const float DX = bx - ax;
  const float DY = by - ay;
  // For positive s, a larger s makes g smaller, which brings the weights closer to 1 and
  // strengthens the pull.
  const float g = 100.f / s;
  const float r2 = r * r;
  const float gx = g * (DX * DX);
  const float gy = g * (DY * DY);
  // Pixels with x or y below 1 or beyond cols-1 / rows-1 are never written.
  const int yBegin = clampedTrunc(static_cast<double>(ay - r), 1, rows);
  const int xBegin = clampedTrunc(static_cast<double>(ax - r), 1, cols);
  const float yLimit = ay + r;
  const float xLimit = ax + r;
  const float sxMax = static_cast<float>(cols - 1);
  const float syMax = static_cast<float>(rows - 1);
  for (int y = yBegin; y <= rows - 1 && static_cast<float>(y) < yLimit; ++y) {
    const float ddy = static_cast<float>(y) - ay;
    const float dy2 = ddy * ddy;
    // The start row is truncated and can lie just above the circle, where this value is zero or
    // negative. The circle test below rejects such pixels before the weight is used.
    const float wyBase = r2 - dy2;
    const float wyq = wyBase / (wyBase + gy);
    const float wy = wyq * wyq;
    for (int x = xBegin; x <= cols - 1 && static_cast<float>(x) < xLimit; ++x) {
      const float ddx = static_cast<float>(x) - ax;
      const float dx2 = ddx * ddx;
      // A radius of 0 accepts no pixel, so d / r is never a division by zero.
      if (!(dx2 + dy2 < r2)) continue;
      const float d = std::sqrt(dx2 + dy2);
      const float wxBase = r2 - dx2;
      const float wxq = wxBase / (wxBase + gx);
      const float wx = wxq * wxq;
      const float f = 1.f - d / r;
      const float sx = static_cast<float>(x) - DX * wx * f;
      const float sy = static_cast<float>(y) - DY * wy * f;
      // Strictly below the last column and row, so the right and lower neighbours exist. The
      // negated form also skips NaN, which arises for instance when s and DX are both 0.
      if (!(sx > 0.f && sx < sxMax && sy > 0.f && sy < syMax)) continue;
      t.write(x, y, sx, sy);
    }
  }
}

// Scaling along the segments starts[k] .. ends[k]: along rows (the walk runs over x in the row
// of the start point) or along columns (over y in its column). The layer, columns only, may be
// null.
template <bool kAlongRows>
void segmentScaling(const WarpTarget& t, int cols, int rows, const std::vector<cv::Point2d>& starts,
                    const std::vector<cv::Point2d>& ends, float strength,
                    const View* srcLayer = nullptr, const View* dstLayer = nullptr) {
  const int along = kAlongRows ? cols : rows;
  const int across = kAlongRows ? rows : cols;
  // Surplus points of the longer list have no partner and are ignored.
  const size_t n = std::min(starts.size(), ends.size());
  const float s = strength / 100.f;
  const float hi = static_cast<float>(along - 2);
  // Every pair samples the untouched source, so overlapping segments do not add up: the later pair
  // replaces what the earlier one wrote.
  for (size_t k = 0; k < n; ++k) {
    const double line = kAlongRows ? starts[k].y : starts[k].x;  // the end's is not used
    const double a = kAlongRows ? starts[k].x : starts[k].y;
    const double b = kAlongRows ? ends[k].x : ends[k].y;
    const float L = static_cast<float>(b - a);
    // Drops NaN lengths too and keeps u / L defined. A reversed pair can pass, but the loop below
    // then has nothing to run over.
    if (!(std::fabs(L) >= 2.f)) continue;
    if (!(line >= 1.0 && line <= across - 2)) continue;
    const int li = static_cast<int>(line);
    const float lf = static_cast<float>(line);
    for (int i = clampedTrunc(a, 1, along); i <= along - 2 && i < b; ++i) {
      const float u = static_cast<float>(i - a);
      // The factor rises from 1 - s at the start to 1 at the end, so both ends map to themselves.
      // With a = 100, b = 200 and strength 50, pixel 140 has u = 40 and kk = 1 - 0.5 * 0.6 = 0.7,
      // and reads from 128.
      const float kk = 1.f - s * (1.f - u / L);
      const float si = static_cast<float>(a + static_cast<double>(kk * u));
      // A strongly negative strength can carry si beyond the segment, so the range is tested per
      // pixel and not just for the end points.
      if (!(si >= 1.f && si <= hi)) continue;
      if (kAlongRows) {
        t.write(i, li, si, lf);
      } else {
        t.write(li, i, lf, si);
        // Labels cannot be averaged, so the truncated position picks one. Both layer pointers have
        // to be given together, as only the destination one is tested.
        if (dstLayer) dstLayer->row(i)[li] = srcLayer->row(static_cast<int>(si))[li];
      }
    }
  }
}

}  // namespace

cv::Mat buildLandmarkIndexMap(cv::Size size, const LandmarkList& points) {
  cv::Mat map(size, CV_8UC1, cv::Scalar(kNoLandmark));
  const size_t n = std::min<size_t>(points.size(), kNoLandmark);  // 255 itself means "none"
  for (size_t i = 0; i < n; ++i) {
    // Truncation comes before the range test, so -0.4 becomes column 0 and is kept, while -1.2 is
    // skipped.
    const double x = std::trunc(points[i].x);
    const double y = std::trunc(points[i].y);
    // Compared as doubles before the casts, so NaN and huge coordinates never reach the int
    // conversion.
    if (!(x >= 0 && y >= 0 && x < size.width && y < size.height)) continue;
    map.at<uchar>(static_cast<int>(y), static_cast<int>(x)) = static_cast<uchar>(i);
  }
  return map;
}

// Landmarks found in the map come back as whole pixels, even unmoved ones: (10.7, 20.2) stored by
// buildLandmarkIndexMap returns as (10, 20).
void readBackLandmarks(const cv::Mat& map, LandmarkList& points, int limit) {
  CV_Assert(map.type() == CV_8UC1);
  // Clipping to the list size keeps points[row[j]] inside the list whatever limit is passed.
  const int bound = std::min<int>(limit, static_cast<int>(points.size()));
  if (bound <= 0) return;
  for (int y = 0; y < map.rows; ++y) {
    const uchar* row = map.ptr<uchar>(y);
    int x = 0;
    // Nearly every pixel is 255: skip eight at a time.
    for (; x + 8 <= map.cols; x += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + x, sizeof word);
      // All bits set means eight bytes of 255, whatever the byte order; memcpy allows the read at
      // any alignment.
      if (word == ~std::uint64_t{0}) continue;
      for (int j = x; j < x + 8; ++j) {
        // Overwriting matters because indexAt can spread one landmark over neighbouring pixels.
        // Without a shift, the last copy in scan order is the landmark's own pixel.
        if (row[j] < bound) points[row[j]] = cv::Point2d(j, y);
      }
    }
    // Handles the columns left after the groups of eight, such as the last 5 of a width of 21.
    for (; x < map.cols; ++x) {
      if (row[x] < bound) points[row[x]] = cv::Point2d(x, y);
    }
  }
}

// The type is asserted in debug builds only, and the position is not checked at all.
cv::Vec3b bilinearSample(const cv::Mat& picture, float x, float y) {
  CV_DbgAssert(picture.type() == CV_8UC3);
  cv::Vec3b out;
  sampleInto(viewOf(picture), x, y, out.val);
  return out;
}

uchar sampleLandmarkIndex(const cv::Mat& map, float x, float y) {
  CV_DbgAssert(map.type() == CV_8UC1);
  return indexAt(viewOf(map), x, y);
}

// Mats passed by value share their pixels with the caller's, so writes to dst and dstMap are
// visible there. True means that the arguments fit, even if no pixel was written.
bool localScalingWarpCircle(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                            cv::Point2d centre, float radius, float strength) {
  if (!checkWarpArgs("localScalingWarpCircle", src, dst, srcMap, dstMap)) return false;
  const WarpTarget t{viewOf(src), viewOf(dst), viewOf(srcMap), viewOf(dstMap)};
  const int cols = src.cols;
  const int rows = src.rows;
  const double cx = centre.x;
  const double cy = centre.y;
  const float r2 = radius * radius;
  const float s = strength / 100.f;
  const float hiX = static_cast<float>(cols - 2);
  const float hiY = static_cast<float>(rows - 2);
  // Bounding box of the circle; pixels of the outer ring of the picture are never written.
  const int xBegin = clampedTrunc(std::max(0.0, cx - radius), 1, cols);
  const int yBegin = clampedTrunc(std::max(0.0, cy - radius), 1, rows);
  // The end is exclusive, so a picture 640 wide is written in columns 1 to 638 at most.
  const double xEnd = std::min(static_cast<double>(cols - 1), cx + radius);
  const double yEnd = std::min(static_cast<double>(rows - 1), cy + radius);
  for (int y = yBegin; y < yEnd; ++y) {
    const float dy = static_cast<float>(y - cy);
    for (int x = xBegin; x < xEnd; ++x) {
      const float dx = static_cast<float>(x - cx);
      const float d2 = dx * dx + dy * dy;
      // With radius 0 nothing passes, which also protects the division by r2 below.
      if (!(d2 < r2)) continue;
      // The factor reaches 1 at the rim, so the scaled content joins its surroundings without a
      // jump. With radius 100 and strength 20, a pixel 50 from the centre gets k = 1 - 0.2 * 0.75
      // = 0.85 and reads from 42.5 away.
      const float k = 1.f - s * (1.f - d2 / r2);
      const float sx = static_cast<float>(cx + static_cast<double>(k * dx));
      const float sy = static_cast<float>(cy + static_cast<double>(k * dy));
      if (!(sx >= 1.f && sx <= hiX && sy >= 1.f && sy <= hiY)) continue;
      t.write(x, y, sx, sy);
    }
  }
  return true;
}

bool localScalingWarpRow(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                         const std::vector<cv::Point2d>& starts,
                         const std::vector<cv::Point2d>& ends, float strength) {
  if (!checkWarpArgs("localScalingWarpRow", src, dst, srcMap, dstMap)) return false;
  const WarpTarget t{viewOf(src), viewOf(dst), viewOf(srcMap), viewOf(dstMap)};
  segmentScaling<true>(t, src.cols, src.rows, starts, ends, strength);
  return true;
}

bool localScalingWarpCol(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                         const std::vector<cv::Point2d>& starts,
                         const std::vector<cv::Point2d>& ends, float strength) {
  if (!checkWarpArgs("localScalingWarpCol", src, dst, srcMap, dstMap)) return false;
  const WarpTarget t{viewOf(src), viewOf(dst), viewOf(srcMap), viewOf(dstMap)};
  segmentScaling<false>(t, src.cols, src.rows, starts, ends, strength);
  return true;
}

bool localScalingWarpColLayer(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap,
                              cv::Mat srcLayer, cv::Mat dstLayer,
                              const std::vector<cv::Point2d>& starts,
                              const std::vector<cv::Point2d>& ends, float strength) {
  // The order matters for the log: layers are compared with the picture only once the picture
  // itself has passed.
  if (!checkWarpArgs("localScalingWarpColLayer", src, dst, srcMap, dstMap) ||
      !checkLayers("localScalingWarpColLayer", src, srcLayer, dstLayer)) {
    return false;
  }
  const WarpTarget t{viewOf(src), viewOf(dst), viewOf(srcMap), viewOf(dstMap)};
  const View sl = viewOf(srcLayer);
  const View dl = viewOf(dstLayer);
  segmentScaling<false>(t, src.cols, src.rows, starts, ends, strength, &sl, &dl);
  return true;
}

bool localTranslationWarp(cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap, float startX,
                          float startY, float endX, float endY, float radius, float strength) {
  if (!checkWarpArgs("localTranslationWarp", src, dst, srcMap, dstMap)) return false;
  const WarpTarget t{viewOf(src), viewOf(dst), viewOf(srcMap), viewOf(dstMap)};
  translationWarp(t, src.cols, src.rows, startX, startY, endX, endY, radius, strength);
  return true;
}

cv::Mat localTranslationWarpLandmarks(cv::Mat src, LandmarkList& points, float startX, float startY,
                                      float endX, float endY, float radius, float strength) {
  // Cloned before the check, so a rejected picture still returns as an unchanged copy, with points
  // untouched.
  cv::Mat result = src.clone();
  if (src.empty() || src.type() != CV_8UC3) {
    LOG(ERROR) << "localTranslationWarpLandmarks: picture must be 8-bit BGR (type " << src.type()
               << ")";
    return result;
  }
  cv::Mat warpedMap = buildLandmarkIndexMap(src.size(), points);
  // Both maps start out equal, so landmarks outside the circle stay in warpedMap; the warp reads
  // this copy and overwrites only pixels inside the circle.
  const cv::Mat srcMap = warpedMap.clone();
  const WarpTarget t{viewOf(src), viewOf(result), viewOf(srcMap), viewOf(warpedMap)};
  translationWarp(t, src.cols, src.rows, startX, startY, endX, endY, radius, strength);
  readBackLandmarks(warpedMap, points, static_cast<int>(points.size()));
  return result;
}
