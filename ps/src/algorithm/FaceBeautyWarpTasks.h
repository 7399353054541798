#pragma once
// Parallel warp tasks of the engine's reshaping operations.
//
// Each task runs one warp worker on its own region of one shared destination picture and one
// shared warped index map. Tasks start at once on their own threads; a task whose write
// footprint can meet the footprint of an earlier task of the same run waits for that task to
// end first, so a pixel two tasks reach ends as the later task writes it (the result of running
// them one after another in launch order) and no two threads ever write the same byte.
#include <opencv2/core.hpp>

#include <functional>
#include <utility>
#include <vector>

#include "FaceRecords.h"

namespace fbwarp {

using PointList = std::vector<cv::Point2d>;

// Failure texts: every scaling operation logs the first, every translation operation the second,
// whichever worker failed.
constexpr const char* kScaleFailText = "localScalingWarpCol err.";
constexpr const char* kShiftFailText = "localTranslationWarp err.";

// The warp workers the engine calls, behind one table so that tests can watch the parameters
// handed to them or make a worker fail. Arguments follow the workers: source picture,
// destination picture, source map, destination map, then the worker's own parameters.
struct Workers {
  std::function<bool(cv::Mat, cv::Mat, cv::Mat, cv::Mat, cv::Point2d, float, float)> circle;
  std::function<bool(cv::Mat, cv::Mat, cv::Mat, cv::Mat, PointList, PointList, float)> row;
  std::function<bool(cv::Mat, cv::Mat, cv::Mat, cv::Mat, PointList, PointList, float)> col;
  std::function<bool(cv::Mat, cv::Mat, cv::Mat, cv::Mat, float, float, float, float, float, float)>
      translate;
  // Chin length: one warp on the calling thread that moves the list itself.
  std::function<cv::Mat(cv::Mat, LandmarkList&, float, float, float, float, float, float)>
      translateLandmarks;
  // Column scaling that carries a label layer along (source layer, destination layer).
  std::function<bool(cv::Mat, cv::Mat, cv::Mat, cv::Mat, cv::Mat, cv::Mat, PointList, PointList,
                     float)>
      colLayer;
};

// The image-processing workers.
const Workers& defaultWorkers();
// The table in use. Tests replace it while no operation runs; nullptr restores the default.
const Workers& workers();
void setWorkers(const Workers* table);

// Pixels a task may write, as half-open spans along rows (byRow) or columns: line `line`,
// positions lo .. hi - 1. Conservative: a superset of what the worker writes.
struct Span {
  int line;
  int lo;
  int hi;
};

struct Footprint {
  bool byRow = true;
  std::vector<Span> spans;
  bool intersects(const Footprint& other) const;
  cv::Rect bounds() const;
};

// Footprints are clipped to a picture of `size`: workers never write outside it, and wild
// coordinates must not make huge footprints.
Footprint circleFootprint(cv::Point2d centre, double radius, cv::Size size);
Footprint rowFootprint(const PointList& starts, const PointList& ends, cv::Size size);
Footprint colFootprint(const PointList& starts, const PointList& ends, cv::Size size);

struct Task {
  std::function<bool()> run;
  Footprint footprint;
};

// Where one stage of tasks reads and writes; the matrices share pixels with the caller's.
struct Stage {
  cv::Mat src;
  cv::Mat dst;
  cv::Mat srcMap;
  cv::Mat dstMap;
};

// Task builders for the task kinds of the reshaping operations. Parameters are copied into the
// task, so they stay alive until it ends.
Task circleScale(const Stage& st, cv::Point2d centre, float radius, float s);
// Row and column scaling hand `s` as given; the caller negates it for the "-" kinds.
Task rowScale(const Stage& st, PointList starts, PointList ends, float s);
Task colScale(const Stage& st, PointList starts, PointList ends, float s);
// Column scaling that also writes the labels of `srcLayer` into `dstLayer` on the same pixels.
Task colScaleLayer(const Stage& st, cv::Mat srcLayer, cv::Mat dstLayer, PointList starts,
                   PointList ends, float s);
// Translation from `c` to `end` (both rounded to single precision) with radius r and strength s.
Task translate(const Stage& st, cv::Point2d c, cv::Point2d end, float r, float s);

// Launches every task at once (async launch policy), waits until all have ended, and combines
// their results in launch order by short-circuit AND. An exception from a task is rethrown only
// after every task has ended (the first one met in launch order, unless an earlier task returned
// false).
bool runTasks(std::vector<Task> tasks);

// When set, runTasks runs the tasks one after another in launch order on the calling thread:
// the reference the parallel result must equal. Tests only.
void setRunInOrder(bool inOrder);

// The one-stage pattern of the reshaping operations: `out` = copy of `image`; x = 0 returns true
// with `outPts` untouched; otherwise builds the index map, runs the tasks `build` makes, and on
// success reads the moved landmarks (indices below 134) back into a copy of `landmarks`. A failed
// task logs `failText` and returns false with `outPts` untouched.
bool runParallelWarp(const cv::Mat& image, const LandmarkList& landmarks, cv::Mat& out,
                     LandmarkList& outPts, float x, const char* failText,
                     const std::function<std::vector<Task>(const Stage&)>& build);

// The circles the eye-size operations scale: the first eye (ring P66..P73) and the second
// (ring P75..P82), each centred between its lid middles, with a radius of half a width across the
// face measured in its levelled frame.
struct EyeCircle {
  cv::Point2d centre;
  float radius = 0.f;
};
std::pair<EyeCircle, EyeCircle> eyeCircles(const LandmarkList& p);

// Control curves with the engine's habit of ignoring a curve that cannot be built: an empty list
// makes the task pairing it change nothing.
PointList splineX(PointList controls, PointList extras);
PointList splineY(PointList controls, PointList extras);
PointList linearY(PointList controls);

}  // namespace fbwarp
