// Retouch preparations, sliders, spot removal and brushes on a 2-megapixel face picture.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "FaceBeautyProcess.h"
#include "SkinFace.h"
#include "SyntheticFace.h"

namespace {

// 400 x 460 design grid scaled by 3.3: 1320 x 1518, about 2.0 megapixels.
constexpr double kScale = 3.3;

// Prepared once: every layer and mask, so that the slider figures measure the blend alone.
FaceBeautyProcess& engine() {
  // The picture and the landmarks go in first, because the prepare calls take neither as an
  // argument and can only work from what the engine holds. A new slider benchmark that depends on
  // another layer or mask needs its preparation added to this list.
  static FaceBeautyProcess* e = [] {
    auto* p = new FaceBeautyProcess;
    p->setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale)));
    p->setLandmarks(pelmar::test::syntheticFrontalFace(kScale));
    p->prepareBrightenLayer();
    p->prepareEyeBagLayer();
    p->prepareWhiteningLayers({255, 255, 255}, {147, 120, 48}, {147, 120, 48});
    p->prepareWrinkleLayer();
    p->prepareDarkCircleLayer();
    p->prepareBrightEyeLayers();
    p->prepareAegyoSalLayer();
    p->prepareAppleCheekMask();
    p->prepareChinFillMask();
    p->prepareDarkCircleMask();
    p->prepareEyeBagMask();
    p->prepareTearTroughMask();
    p->preparePhiltrumMask();
    return p;
  }();
  return *e;
}

// The synthetic face turned by 30 degrees about its nose tip: the geometry of a tilted face is
// laid out in its levelled frame.
LandmarkList tiltedFace(double scale) {
  const LandmarkList p = pelmar::test::syntheticFrontalFace(scale);
  // The rotation keeps scale 1 and maps point 54 onto itself, so sizes match the upright face and
  // timings of the two can be compared.
  const cv::Matx23d m(cv::getRotationMatrix2D(cv::Point2f(float(p[54].x), float(p[54].y)), 30, 1));
  LandmarkList q(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    q[i] = {m(0, 0) * p[i].x + m(0, 1) * p[i].y + m(0, 2),
            m(1, 0) * p[i].x + m(1, 1) * p[i].y + m(1, 2)};
  }
  return q;
}

// Kept apart from engine() so that the upright landmarks and layers are not replaced. Just the
// dark-circle layer and mask are prepared, which is what the tilted benchmarks below use; another
// tilted slider would need its own preparation here.
FaceBeautyProcess& tiltedEngine() {
  static FaceBeautyProcess* e = [] {
    auto* p = new FaceBeautyProcess;
    p->setImage(pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale)));
    p->setLandmarks(tiltedFace(kScale));
    p->prepareDarkCircleLayer();
    p->prepareDarkCircleMask();
    return p;
  }();
  return *e;
}

using Prepare = bool (FaceBeautyProcess::*)();
using Slider = bool (FaceBeautyProcess::*)(cv::Mat&, float);

// Each round repeats a preparation that the engine already ran once during its set-up, so the
// figure is that of a repeated call and not of the first one. The engine is fetched as an
// argument, before timing starts.
void runPrepare(benchmark::State& state, Prepare op, FaceBeautyProcess& e = engine()) {
  for (auto _ : state) {
    if (!(e.*op)()) state.SkipWithError("preparation failed");
  }
}

// Every slider runs at the same strength of 60, which keeps the figures comparable. The output
// matrix outlives the rounds, so a buffer allocated in the first can serve the later ones.
void runSlider(benchmark::State& state, Slider op, FaceBeautyProcess& e = engine()) {
  cv::Mat out;
  for (auto _ : state) {
    if (!(e.*op)(out, 60.f)) state.SkipWithError("operation failed");
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace

// Fits member functions without arguments that return bool; anything else needs a function written
// out, as for the whitening layers. Real time is measured so that work on other threads counts.
#define PREPARE_BENCH(name)                                                               \
  static void BM_##name(benchmark::State& s) { runPrepare(s, &FaceBeautyProcess::name); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()
#define SLIDER_BENCH(name)                                                               \
  static void BM_##name(benchmark::State& s) { runSlider(s, &FaceBeautyProcess::name); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

PREPARE_BENCH(prepareBrightenLayer);
PREPARE_BENCH(prepareEyeBagLayer);
PREPARE_BENCH(prepareWrinkleLayer);
PREPARE_BENCH(prepareDarkCircleLayer);
PREPARE_BENCH(prepareBrightEyeLayers);
PREPARE_BENCH(prepareAegyoSalLayer);
PREPARE_BENCH(prepareAppleCheekMask);
PREPARE_BENCH(prepareChinFillMask);
PREPARE_BENCH(prepareDarkCircleMask);
PREPARE_BENCH(prepareEyeBagMask);
PREPARE_BENCH(prepareTearTroughMask);
PREPARE_BENCH(preparePhiltrumMask);

// Written out because the three arguments do not fit the Prepare type. They repeat the values used
// in engine(), so the shared engine is not left with layers built from other values when
// BM_applyWhitening runs afterwards.
static void BM_prepareWhiteningLayers(benchmark::State& s) {
  FaceBeautyProcess& e = engine();
  for (auto _ : s) e.prepareWhiteningLayers({255, 255, 255}, {147, 120, 48}, {147, 120, 48});
}
BENCHMARK(BM_prepareWhiteningLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

SLIDER_BENCH(applyAppleCheek);
SLIDER_BENCH(applyChinFill);
SLIDER_BENCH(applyTearTroughFill);
SLIDER_BENCH(applyPhiltrumDeepen);
SLIDER_BENCH(applyDarkCircleRemoval);
SLIDER_BENCH(applyEyeBagRemoval);
static void BM_prepareDarkCircleLayer_tilted(benchmark::State& s) {
  runPrepare(s, &FaceBeautyProcess::prepareDarkCircleLayer, tiltedEngine());
}
BENCHMARK(BM_prepareDarkCircleLayer_tilted)->Unit(benchmark::kMillisecond)->UseRealTime();
static void BM_prepareDarkCircleMask_tilted(benchmark::State& s) {
  runPrepare(s, &FaceBeautyProcess::prepareDarkCircleMask, tiltedEngine());
}
BENCHMARK(BM_prepareDarkCircleMask_tilted)->Unit(benchmark::kMillisecond)->UseRealTime();
// Relies on tiltedEngine() having prepared both the layer and the mask, so that the loop holds the
// slider call alone.
static void BM_applyDarkCircleRemoval_tilted(benchmark::State& s) {
  runSlider(s, &FaceBeautyProcess::applyDarkCircleRemoval, tiltedEngine());
}
BENCHMARK(BM_applyDarkCircleRemoval_tilted)->Unit(benchmark::kMillisecond)->UseRealTime();
SLIDER_BENCH(applyBrightEyes);
SLIDER_BENCH(applyAegyoSal);
SLIDER_BENCH(applySkinBuffing);
// Listed with the sliders in spite of its name: it takes an output picture and a strength, which
// is the Slider signature.
SLIDER_BENCH(prepareBuffingBrushImage);

// Takes two amounts, 60 and 40, where the Slider type has one, hence its own loop.
static void BM_applyWhitening(benchmark::State& s) {
  FaceBeautyProcess& e = engine();
  cv::Mat out;
  for (auto _ : s) {
    e.applyWhitening(out, 60, 40);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_applyWhitening)->Unit(benchmark::kMillisecond)->UseRealTime();

// On the textured picture, whose pattern the detector takes for some twenty large spots.
static void BM_applyAutoBlemishRemoval_texture(benchmark::State& s) {
  FaceBeautyProcess& e = engine();
  cv::Mat out;
  for (auto _ : s) {
    e.applyAutoBlemishRemoval(out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_applyAutoBlemishRemoval_texture)->Unit(benchmark::kMillisecond)->UseRealTime();

// On a skin-coloured face with ten small spots.
static void BM_applyAutoBlemishRemoval(benchmark::State& s) {
  // A local engine, because this benchmark needs another picture; setting it on the shared one
  // would change the input of the benchmarks that follow.
  FaceBeautyProcess e;
  std::vector<cv::Point> spots;
  // The spots are given in design-grid units and scaled to pixels, then rounded to whole ones:
  // (101, 200) becomes (333.3, 660) and ends as (333, 660).
  for (const cv::Point2d& d : pelmar::test::skinSpotsDesign()) spots.emplace_back(d * kScale);
  e.setImage(pelmar::test::skinFacePicture(kScale, spots, 5));
  e.setLandmarks(pelmar::test::syntheticFrontalFace(kScale));
  cv::Mat out;
  for (auto _ : s) {
    e.applyAutoBlemishRemoval(out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_applyAutoBlemishRemoval)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stroke across the left lower lid.
static cv::Mat eyeStroke() {
  const LandmarkList p = pelmar::test::syntheticFrontalFace(kScale);
  cv::Mat m = cv::Mat::zeros(pelmar::test::syntheticFaceSize(kScale), CV_8UC1);
  // Three filled discs of radius 40, each centred 30 pixels below its landmark, drawn as 255 on a
  // zero mask of the picture's size. Where they overlap they merge, since each writes the same
  // value.
  for (int i = 71; i <= 73; ++i) cv::circle(m, p[i] + cv::Point2d(0, 30), 40, cv::Scalar(255), -1);
  return m;
}

// The brush gets a writable mask, so each round hands it a fresh copy and nothing done to one can
// reach the next. The copy is made while the timer is paused.
static void BM_brushBrightEye(benchmark::State& s) {
  FaceBeautyProcess& e = engine();
  const cv::Mat stroke = eyeStroke();
  cv::Mat out, m;
  for (auto _ : s) {
    s.PauseTiming();
    m = stroke.clone();
    s.ResumeTiming();
    e.brushBrightEye(out, m, 60);
  }
}
BENCHMARK(BM_brushBrightEye)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture is passed in and retouched in place, so it is generated again for each round;
// otherwise every stroke after the first would work on pixels already smoothed. Both the picture
// and the mask copy are made with the timer paused.
static void BM_brushWrinkleRemoval(benchmark::State& s) {
  FaceBeautyProcess& e = engine();
  const cv::Mat stroke = eyeStroke();
  cv::Mat picture;
  for (auto _ : s) {
    s.PauseTiming();
    picture = pelmar::test::texturedPicture(pelmar::test::syntheticFaceSize(kScale));
    const cv::Mat m = stroke.clone();
    s.ResumeTiming();
    e.brushWrinkleRemoval(picture, m, 40);
  }
}
BENCHMARK(BM_brushWrinkleRemoval)->Unit(benchmark::kMillisecond)->UseRealTime();

// The landmarks are laid out once before the loop, so that only the brush call is timed.
static void BM_brushBigEye(benchmark::State& s) {
  FaceBeautyProcess& e = engine();
  const LandmarkList p = pelmar::test::syntheticFrontalFace(kScale);
  cv::Mat out;
  LandmarkList pts;
  for (auto _ : s) e.brushBigEye(out, pts, 60, p[74], 120);
}
BENCHMARK(BM_brushBigEye)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
