// Parallel warp tasks: launch, ordering of overlapping regions, join, index map read-back.
#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <utility>

#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"

namespace fbwarp {

namespace {

// Limit for reading back after a frontal warp. The side-face operations pass the full list size
// instead, because their list is longer.
constexpr int kFrontalPointLimit = 134;

// Null stands for the default table. The pointer is not owned.
std::atomic<const Workers*> g_workers{nullptr};
std::atomic<bool> g_inOrder{false};

// Whole number clamped to [lo, hi]; NaN gives lo.
int clampInt(double v, int lo, int hi) {
  // The comparison comes before the cast because converting a double outside the int range is
  // undefined; 1e12 with hi = 640 returns 640.
  if (!(v > lo)) return lo;
  if (!(v < hi)) return hi;
  return static_cast<int>(v);
}
int floorIn(double v, int lo, int hi) { return clampInt(std::floor(v), lo, hi); }
int ceilIn(double v, int lo, int hi) { return clampInt(std::ceil(v), lo, hi); }

// Spans ordered by line, then start.
std::vector<Span> sortedSpans(const Footprint& f) {
  std::vector<Span> s = f.spans;
  std::sort(s.begin(), s.end(), [](const Span& a, const Span& b) {
    return a.line != b.line ? a.line < b.line : a.lo < b.lo;
  });
  return s;
}

Footprint segmentFootprint(const PointList& starts, const PointList& ends, bool byRow,
                           cv::Size size) {
  Footprint f;
  f.byRow = byRow;
  const int lines = byRow ? size.height : size.width;
  const int length = byRow ? size.width : size.height;
  const size_t n = std::min(starts.size(), ends.size());
  f.spans.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const double line = std::floor(byRow ? starts[k].y : starts[k].x);
    // Lines outside the picture are dropped, not clamped, since clamping would pile them onto the
    // border line. The negated form drops NaN too.
    if (!(line >= 0 && line < lines)) continue;
    const int lo = floorIn(byRow ? starts[k].x : starts[k].y, 0, length);
    const int hi = ceilIn(byRow ? ends[k].x : ends[k].y, 0, length);
    // Reversed or fully clipped segments, such as start 50 and end 40, leave no span and so cause
    // no waiting.
    if (hi > lo) f.spans.push_back({static_cast<int>(line), lo, hi});
  }
  return f;
}

}  // namespace

// ---- Worker table ------------------------------------------------------------------------------

const Workers& defaultWorkers() {
  // The entries must follow the field order of Workers. The lambdas take cv::Mat by value, which
  // copies only headers, so the warps still write into the caller's pixels. The static table is
  // built once, even when several threads ask first.
  static const Workers table{
      [](cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap, cv::Point2d c, float r,
         float s) { return localScalingWarpCircle(src, dst, srcMap, dstMap, c, r, s); },
      [](cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap, PointList starts, PointList ends,
         float s) { return localScalingWarpRow(src, dst, srcMap, dstMap, starts, ends, s); },
      [](cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap, PointList starts, PointList ends,
         float s) { return localScalingWarpCol(src, dst, srcMap, dstMap, starts, ends, s); },
      [](cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap, float ax, float ay, float bx,
         float by, float r,
         float s) { return localTranslationWarp(src, dst, srcMap, dstMap, ax, ay, bx, by, r, s); },
      [](cv::Mat src, LandmarkList& pts, float ax, float ay, float bx, float by, float r, float s) {
        return localTranslationWarpLandmarks(src, pts, ax, ay, bx, by, r, s);
      },
      [](cv::Mat src, cv::Mat dst, cv::Mat srcMap, cv::Mat dstMap, cv::Mat srcLayer,
         cv::Mat dstLayer, PointList starts, PointList ends, float s) {
        return localScalingWarpColLayer(src, dst, srcMap, dstMap, srcLayer, dstLayer, starts, ends,
                                        s);
      }};
  return table;
}

const Workers& workers() {
  const Workers* t = g_workers.load(std::memory_order_acquire);
  return t ? *t : defaultWorkers();
}

// Release here pairs with acquire in workers(), so a thread that sees the pointer also sees the
// table's contents. The table is not copied and must outlive every task that may use it; null
// restores the defaults.
void setWorkers(const Workers* table) { g_workers.store(table, std::memory_order_release); }

// ---- Footprints --------------------------------------------------------------------------------

bool Footprint::intersects(const Footprint& other) const {
  if (spans.empty() || other.spans.empty()) return false;
  // Row and column spans cannot be compared line by line, so the bounding boxes decide. This may
  // report an overlap where there is none, which costs a wait but never lets two overlapping tasks
  // run together.
  if (byRow != other.byRow) return (bounds() & other.bounds()).area() > 0;
  const std::vector<Span> a = sortedSpans(*this);
  const std::vector<Span> b = sortedSpans(other);
  // Walks both sorted lists once. Spans are half-open, so 0 to 10 and 10 to 20 on the same line do
  // not meet.
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].line < b[j].line) {
      ++i;
    } else if (b[j].line < a[i].line) {
      ++j;
    } else {
      // Same line: spans on it are sorted by start; advance the one that ends first.
      if (a[i].lo < b[j].hi && b[j].lo < a[i].hi) return true;
      // Without an overlap, the span that ends first ends before the other begins, and later spans
      // of that other list begin no earlier, so dropping it loses no possible hit.
      if (a[i].hi <= b[j].hi) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  return false;
}

cv::Rect Footprint::bounds() const {
  if (spans.empty()) return {};
  int lineLo = spans[0].line, lineHi = spans[0].line, lo = spans[0].lo, hi = spans[0].hi;
  for (const Span& s : spans) {
    lineLo = std::min(lineLo, s.line);
    lineHi = std::max(lineHi, s.line);
    lo = std::min(lo, s.lo);
    hi = std::max(hi, s.hi);
  }
  return byRow ? cv::Rect(lo, lineLo, hi - lo, lineHi - lineLo + 1)
               : cv::Rect(lineLo, lo, lineHi - lineLo + 1, hi - lo);
}

// Covers the square around the circle, one span per row, which is larger than the disc and thus
// errs toward waiting. Centre (50, 50) with radius 10 gives 40 up to but not including 61 both
// ways; a negative radius counts by its size.
Footprint circleFootprint(cv::Point2d centre, double radius, cv::Size size) {
  Footprint f;
  const double r = std::abs(radius);
  const int lo = floorIn(centre.x - r, 0, size.width);
  const int hi = ceilIn(centre.x + r + 1, 0, size.width);
  if (hi <= lo) return f;
  const int top = floorIn(centre.y - r, 0, size.height);
  const int bottom = ceilIn(centre.y + r + 1, 0, size.height);
  for (int y = top; y < bottom; ++y) f.spans.push_back({y, lo, hi});
  return f;
}

Footprint rowFootprint(const PointList& starts, const PointList& ends, cv::Size size) {
  return segmentFootprint(starts, ends, true, size);
}

Footprint colFootprint(const PointList& starts, const PointList& ends, cv::Size size) {
  return segmentFootprint(starts, ends, false, size);
}

// ---- Task kinds --------------------------------------------------------------------------------

Task circleScale(const Stage& st, cv::Point2d centre, float radius, float s) {
  // The worker table is looked up when the task runs, not when it is built, so a setWorkers call
  // in between takes effect.
  return {[st, centre, radius, s] {
            return workers().circle(st.src, st.dst, st.srcMap, st.dstMap, centre, radius, s);
          },
          circleFootprint(centre, radius, st.dst.size())};
}

Task rowScale(const Stage& st, PointList starts, PointList ends, float s) {
  // Must be computed before the lambda below moves the two lists away.
  Footprint f = rowFootprint(starts, ends, st.dst.size());
  return {[st, starts = std::move(starts), ends = std::move(ends), s] {
            return workers().row(st.src, st.dst, st.srcMap, st.dstMap, starts, ends, s);
          },
          std::move(f)};
}

Task colScale(const Stage& st, PointList starts, PointList ends, float s) {
  Footprint f = colFootprint(starts, ends, st.dst.size());
  return {[st, starts = std::move(starts), ends = std::move(ends), s] {
            return workers().col(st.src, st.dst, st.srcMap, st.dstMap, starts, ends, s);
          },
          std::move(f)};
}

Task colScaleLayer(const Stage& st, cv::Mat srcLayer, cv::Mat dstLayer, PointList starts,
                   PointList ends, float s) {
  // The footprint is clipped to the size of dst alone; the layers play no part in deciding which
  // tasks wait.
  Footprint f = colFootprint(starts, ends, st.dst.size());
  return {[st, srcLayer, dstLayer, starts = std::move(starts), ends = std::move(ends), s] {
            return workers().colLayer(st.src, st.dst, st.srcMap, st.dstMap, srcLayer, dstLayer,
                                      starts, ends, s);
          },
          std::move(f)};
}

Task translate(const Stage& st, cv::Point2d c, cv::Point2d end, float r, float s) {
  // Narrowed to float once, so the worker and the footprint use exactly the same centre. Only the
  // circle around the start counts for ordering, not the end point.
  const float ax = static_cast<float>(c.x), ay = static_cast<float>(c.y);
  const float bx = static_cast<float>(end.x), by = static_cast<float>(end.y);
  return {[st, ax, ay, bx, by, r, s] {
            return workers().translate(st.src, st.dst, st.srcMap, st.dstMap, ax, ay, bx, by, r, s);
          },
          circleFootprint(cv::Point2d(ax, ay), r, st.dst.size())};
}

// ---- Launch and join ---------------------------------------------------------------------------

void setRunInOrder(bool inOrder) { g_inOrder.store(inOrder); }

// Runs the tasks at the same time where their footprints allow it and in list order where they
// overlap, so the order of the list is part of the caller's result.
bool runTasks(std::vector<Task> tasks) {
  const size_t n = tasks.size();
  if (g_inOrder.load()) {
    bool ok = true;
    for (Task& t : tasks) ok = t.run() && ok;  // every task runs, as in the parallel case
    return ok;
  }
  // A task waits for every earlier task it might share a pixel with; the others run freely.
  std::vector<std::shared_future<bool>> futures;
  futures.reserve(n);
  for (size_t j = 0; j < n; ++j) {
    std::vector<std::shared_future<bool>> before;
    for (size_t i = 0; i < j; ++i) {
      // Looking only at earlier tasks rules out circular waits. If task 2 overlaps task 0 but not
      // task 1, it waits for 0 alone. The footprint is still valid here, because only run has been
      // moved out of the earlier tasks.
      if (tasks[j].footprint.intersects(tasks[i].footprint)) before.push_back(futures[i]);
    }
    futures.push_back(
        std::async(std::launch::async, [run = std::move(tasks[j].run), before = std::move(before)] {
          // wait() neither returns the result nor rethrows, so a task still runs after an earlier
          // one failed, as in the in-order branch.
          for (const auto& f : before) f.wait();
          return run();
        }).share());
  }
  // All tasks are finished before any result is read, so neither an early false nor a rethrown
  // exception leaves a task writing into the caller's pictures.
  for (const auto& f : futures) f.wait();
  for (const auto& f : futures) {
    if (!f.get()) return false;  // get() rethrows a task's exception
  }
  return true;
}

bool runParallelWarp(const cv::Mat& image, const LandmarkList& landmarks, cv::Mat& out,
                     LandmarkList& outPts, float x, const char* failText,
                     const std::function<std::vector<Task>(const Stage&)>& build) {
  // The tasks read image and write out, so no task finds another's result in its source. The index
  // map is split in the same way.
  out = image.clone();
  // outPts is left as it came here and on failure; it is filled only after all tasks have
  // succeeded.
  if (x == 0.f) return true;
  const cv::Mat indexMap = buildLandmarkIndexMap(out.size(), landmarks);
  cv::Mat warpedMap = indexMap.clone();
  if (!runTasks(build(Stage{image, out, indexMap, warpedMap}))) {
    LOG(ERROR) << failText;
    return false;
  }
  // Starts from the base points, so a point that the read-back does not set keeps its original
  // position.
  outPts = landmarks;
  readBackLandmarks(warpedMap, outPts, kFrontalPointLimit);
  return true;
}

// ---- Curves ------------------------------------------------------------------------------------

PointList splineX(PointList controls, PointList extras) {
  // Taking the lists by value lets callers pass braced points directly. The callers put extras
  // just outside the two ends of the controls.
  PointList out;
  splineCurveX(controls, extras, out);
  return out;
}

PointList splineY(PointList controls, PointList extras) {
  PointList out;
  splineCurveY(controls, extras, out);
  return out;
}

PointList linearY(PointList controls) {
  PointList out;
  linearCurveY(controls, out);
  return out;
}

}  // namespace fbwarp
