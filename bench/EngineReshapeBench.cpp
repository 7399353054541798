// Each frontal reshaping operation at x = 99 on a 2-megapixel face picture.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "FaceBeautyProcess.h"
#include "SyntheticFace.h"

namespace {

using Op = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);

// 400 x 460 design grid scaled by 3.3: 1320 x 1518, about 2.0 megapixels.
constexpr double kScale = 3.3;

// Built on the first call and kept for the whole process; the object is never deleted. The
// untilted benchmarks share it, and runOp's default argument fetches it before the timed loop, so
// set-up costs stay out of the figures.
FaceBeautyProcess& engine() {
  static FaceBeautyProcess* e = [] {
    auto* p = new FaceBeautyProcess;
    p->setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale)));
    p->setLandmarks(pelmar::test::syntheticFrontalFace(kScale));
    return p;
  }();
  return *e;
}

// The synthetic face turned by 30 degrees about its nose tip: the geometry of a tilted face is
// laid out in its levelled frame.
LandmarkList tiltedFace(double scale) {
  const LandmarkList p = pelmar::test::syntheticFrontalFace(scale);
  // OpenCV returns a 2 x 3 matrix of doubles here, and scale 1 keeps all distances. The third
  // column holds the shift that maps point 54 onto itself, so the face turns in place.
  const cv::Matx23d m(cv::getRotationMatrix2D(cv::Point2f(float(p[54].x), float(p[54].y)), 30, 1));
  LandmarkList q(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    q[i] = {m(0, 0) * p[i].x + m(0, 1) * p[i].y + m(0, 2),
            m(1, 0) * p[i].x + m(1, 1) * p[i].y + m(1, 2)};
  }
  return q;
}

// An instance of its own, so that the upright landmarks in engine() stay as they are. Only the
// landmarks are turned; the picture is the same upright texture.
FaceBeautyProcess& tiltedEngine() {
  static FaceBeautyProcess* e = [] {
    auto* p = new FaceBeautyProcess;
    p->setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale)));
    p->setLandmarks(tiltedFace(kScale));
    return p;
  }();
  return *e;
}

// The outputs live outside the loop, so buffers from one round are there for the next.
void runOp(benchmark::State& state, Op op, FaceBeautyProcess& e = engine()) {
  cv::Mat out;
  LandmarkList pts;
  for (auto _ : state) {
    if (!(e.*op)(out, pts, 99.f)) state.SkipWithError("operation failed");
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace

// The name gives both the member function and the benchmark, so applyBigEyes becomes
// BM_applyBigEyes. Wall-clock time is used because CPU time by default counts the main thread
// alone and would miss work done on other threads.
#define RESHAPE_BENCH(name)                                                          \
  static void BM_##name(benchmark::State& s) { runOp(s, &FaceBeautyProcess::name); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

RESHAPE_BENCH(applyBigEyes);
RESHAPE_BENCH(applyEyeSize);
static void BM_applyBigEyes_tilted(benchmark::State& s) {
  runOp(s, &FaceBeautyProcess::applyBigEyes, tiltedEngine());
}
BENCHMARK(BM_applyBigEyes_tilted)->Unit(benchmark::kMillisecond)->UseRealTime();
RESHAPE_BENCH(applyEyeLength);
RESHAPE_BENCH(applyInnerEyeCorner);
RESHAPE_BENCH(applyOuterEyeCorner);
RESHAPE_BENCH(applyEyebrowTail);
RESHAPE_BENCH(applyEyebrowWidth);
RESHAPE_BENCH(applyTempleReshape);
RESHAPE_BENCH(applyJawReshape);
RESHAPE_BENCH(applyFaceSlimming);
RESHAPE_BENCH(applyChinLength);
RESHAPE_BENCH(applyLipPlump);
RESHAPE_BENCH(applyUpperLipPlump);
RESHAPE_BENCH(applyLowerLipPlump);
RESHAPE_BENCH(applyMLip);
RESHAPE_BENCH(applySmileLip);
RESHAPE_BENCH(applyPhiltrumLength);
RESHAPE_BENCH(applyNoseSize);
RESHAPE_BENCH(applyNoseWings);
RESHAPE_BENCH(applyNoseRoot);
RESHAPE_BENCH(applyNoseBridge);
RESHAPE_BENCH(applyNoseTip);

BENCHMARK_MAIN();
