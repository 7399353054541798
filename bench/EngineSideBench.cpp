// Side-face operations and the double-eyelid operations on 2-megapixel pictures.
#include <benchmark/benchmark.h>

#include "FaceBeautyProcess.h"
#include "SyntheticEyes.h"
#include "SyntheticFace.h"
#include "SyntheticProfile.h"

namespace {

using Op = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);

// 400 x 460 design grid scaled by 3.3: 1320 x 1518, about 2.0 megapixels.
constexpr double kScale = 3.3;

// Picture, points and silhouette come from one synthetic profile, so they agree with each other.
// The order matters to keep: landmarks, then the face direction, then the profile, as in
// BM_buildProfile below.
FaceBeautyProcess& sideEngine() {
  static FaceBeautyProcess* e = [] {
    auto* p = new FaceBeautyProcess;
    const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2, kScale);
    p->setImage(s.picture);
    p->setLandmarks(s.points);
    p->getFaceDirection();
    p->buildProfile(s.silhouette);
    return p;
  }();
  return *e;
}

FaceBeautyProcess& frontalEngine() {
  static FaceBeautyProcess* e = [] {
    auto* p = new FaceBeautyProcess;
    const LandmarkList pts = pelmar::test::syntheticFrontalFace(kScale);
    const cv::Size size = pelmar::test::syntheticFaceSize(kScale);
    p->setImage(pelmar::test::texturedPicture(size));
    p->setLandmarks(pts);
    // The label map is made from the same points and size as the picture, so labels and landmarks
    // line up. The last argument is cut to a whole number: 6 * 3.3 = 19.8 gives 19.
    p->setSegMask(pelmar::test::eyeLabels(pts, size, static_cast<int>(6 * kScale)));
    return p;
  }();
  return *e;
}

// All side operations share one engine, whose profile is built before the loop and so is not part
// of the figures.
void runSide(benchmark::State& state, Op op) {
  FaceBeautyProcess& e = sideEngine();
  cv::Mat out;
  LandmarkList pts;
  for (auto _ : state) {
    (e.*op)(out, pts, 60.f);
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace

#define SIDE_BENCH(name)                                                               \
  static void BM_##name(benchmark::State& s) { runSide(s, &FaceBeautyProcess::name); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

SIDE_BENCH(applySideChinLength);
SIDE_BENCH(applySideChinTilt);
SIDE_BENCH(applySideForehead);
SIDE_BENCH(applySideJawline);
SIDE_BENCH(applySideStraightNose);
SIDE_BENCH(applySideHookedNose);
SIDE_BENCH(applySideNoseHump);
SIDE_BENCH(applySideColumella);
SIDE_BENCH(applySideNoseHeight);
SIDE_BENCH(applySideNoseWings);

// Uses its own engine, as each round sets the landmarks and builds the profile again, which would
// disturb the shared one. The figure therefore covers setLandmarks and getFaceDirection as well as
// buildProfile; setting the picture is left out.
static void BM_buildProfile(benchmark::State& state) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2, kScale);
  FaceBeautyProcess e;
  e.setImage(s.picture);
  for (auto _ : state) {
    e.setLandmarks(s.points);
    e.getFaceDirection();
    if (!e.buildProfile(s.silhouette)) state.SkipWithError("buildProfile failed");
  }
}
BENCHMARK(BM_buildProfile)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_pasteDoubleEyelid(benchmark::State& state) {
  FaceBeautyProcess& e = frontalEngine();
  const cv::Mat base = pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale));
  cv::Mat picture;
  for (auto _ : state) {
    state.PauseTiming();
    // The eyelid is pasted into the picture itself, so each round starts from an untouched copy,
    // made with the timer paused.
    picture = base.clone();
    state.ResumeTiming();
    if (!e.pasteDoubleEyelid(picture, 25.f, 1)) state.SkipWithError("pasteDoubleEyelid failed");
  }
}
BENCHMARK(BM_pasteDoubleEyelid)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_makeDoubleEyelidMask(benchmark::State& state) {
  FaceBeautyProcess& e = frontalEngine();
  cv::Mat mask;
  for (auto _ : state) {
    if (!e.makeDoubleEyelidMask(mask, static_cast<int>(state.range(0)), 6.f))
      state.SkipWithError("makeDoubleEyelidMask failed");
  }
}
// Runs once with 0 and once with 1 as the second argument of makeDoubleEyelidMask, reported as two
// separate results.
BENCHMARK(BM_makeDoubleEyelidMask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_openEyesForDoubleEyelid(benchmark::State& state) {
  FaceBeautyProcess& e = frontalEngine();
  cv::Mat out, seg;
  LandmarkList pts;
  for (auto _ : state) {
    if (!e.openEyesForDoubleEyelid(out, seg, pts)) state.SkipWithError("openEyes failed");
  }
}
BENCHMARK(BM_openEyesForDoubleEyelid)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_pasteEyelidResult(benchmark::State& state) {
  FaceBeautyProcess& e = frontalEngine();
  // A matrix takes rows first, a rectangle width first: 264 rows by 660 columns match the 660 x
  // 264 target below. That target covers x 330 to 989 and y 560 to 823, inside the 1320 x 1518
  // picture.
  const cv::Mat patch(264, 660, CV_8UC3, cv::Scalar(90, 120, 160));
  cv::Mat out;
  for (auto _ : state) {
    if (!e.pasteEyelidResult(out, patch, {330, 560, 660, 264}, true))
      state.SkipWithError("pasteEyelidResult failed");
  }
}
BENCHMARK(BM_pasteEyelidResult)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
