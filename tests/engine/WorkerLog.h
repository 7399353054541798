/*
 * Replaces the engine's table of warp workers, for as long as a WorkerLog lives, with one whose
 * wrapped entries note their arguments as a WorkerCall and then call the real worker. Entries may
 * arrive from several threads, so the list of calls is guarded by a mutex. Create the log before
 * the operation under test and read calls() after it.
 */
#pragma once
// Records the warp worker calls of the engine's side-face and eyelid operations (then runs the
// real worker), so that tests can check what each operation handed over.
#include <mutex>
#include <vector>

#include "FaceBeautyWarpTasks.h"

namespace pelmar::test {

struct WorkerCall {
  enum Kind { Row, Col, ColLayer, ShiftLandmarks } kind;
  float strength = 0;
  fbwarp::PointList starts, ends;  // scaling
  cv::Point2f start, end;          // translation
  float radius = 0;
  size_t points = 0;  // list size handed to a translation
};

class WorkerLog {
 public:
  WorkerLog() {
    const fbwarp::Workers& real = fbwarp::defaultWorkers();
    // Copied first, so that a worker not wrapped below stays the real one.
    table_ = real;
    table_.row = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      add({WorkerCall::Row, s, st, en});
      return real.row(a, b, c, d, st, en, s);
    };
    table_.col = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, fbwarp::PointList st,
                               fbwarp::PointList en, float s) {
      add({WorkerCall::Col, s, st, en});
      return real.col(a, b, c, d, st, en, s);
    };
    table_.colLayer = [this, &real](cv::Mat a, cv::Mat b, cv::Mat c, cv::Mat d, cv::Mat e,
                                    cv::Mat f, fbwarp::PointList st, fbwarp::PointList en,
                                    float s) {
      // Logged before the forced failure, so a failed layer warp still shows up in calls().
      add({WorkerCall::ColLayer, s, st, en});
      return failLayer_ ? false : real.colLayer(a, b, c, d, e, f, st, en, s);
    };
    table_.translateLandmarks = [this, &real](cv::Mat a, LandmarkList& pts, float ax, float ay,
                                              float bx, float by, float r, float s) {
      WorkerCall call{WorkerCall::ShiftLandmarks, s};
      call.start = {ax, ay};
      call.end = {bx, by};
      call.radius = r;
      call.points = pts.size();
      add(call);
      return real.translateLandmarks(a, pts, ax, ay, bx, by, r, s);
    };
    fbwarp::setWorkers(&table_);
  }
  // The installed pointer is replaced while table_ still exists. Copying is barred because the
  // lambdas hold this object's address.
  ~WorkerLog() { fbwarp::setWorkers(nullptr); }
  WorkerLog(const WorkerLog&) = delete;
  WorkerLog& operator=(const WorkerLog&) = delete;

  // Call it before the operation starts, since the worker reads the flag without the lock.
  void failLayerWarps() { failLayer_ = true; }
  std::vector<WorkerCall> calls() const {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_);
    calls_.clear();
  }

 private:
  void add(const WorkerCall& c) {
    std::lock_guard<std::mutex> lock(m_);
    calls_.push_back(c);
  }
  fbwarp::Workers table_;
  bool failLayer_ = false;
  mutable std::mutex m_;
  std::vector<WorkerCall> calls_;
};

}  // namespace pelmar::test
