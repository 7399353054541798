// A slider's move with the real engine on 2-megapixel pictures, from valueChanged to the canvas
// holding the new picture: a warp (face slimming) and a blend (apple cheeks) on a synthetic
// frontal face, and the side-face forehead on a synthetic profile (1320 x 1518 each).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <QApplication>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>
#include <memory>

#include "FaceBeautyProcess.h"
#include "MainWindow.h"
#include "NetworkState.h"
#include "SyntheticFace.h"
#include "SyntheticProfile.h"
#include "WindowSeams.h"

// The bench's own window on the window's private members.
class MainWindowProbe {
 public:
  explicit MainWindowProbe(MainWindow& w) : w_(w) {}
  Ui_MainWindowClass& ui() { return w_.ui; }
  // Step 0 and the engine's base: the picture and landmarks as a set-up leaves them.
  void setUp(const cv::Mat& picture, const LandmarkList& points, int direction) {
    w_.m_history.clear();
    w_.m_historyMasks.clear();
    w_.m_history.insert(0, HistoryEntry{picture.clone(), points});
    w_.m_step = 0;
    w_.m_originMat = picture.clone();
    w_.m_originLandmarks = points;
    w_.m_workImage = picture.clone();
    w_.m_workLandmarks = points;
    w_.m_faceDirection = direction;
    w_.m_process->setImage(picture);
    w_.m_process->setLandmarks(points);
  }
  FaceBeautyProcess& engine() { return *w_.m_process; }
  // Pixels of the working picture that differ from step 0.
  int changedPixels() {
    cv::Mat diff;
    cv::absdiff(w_.m_workImage, w_.m_history.value(0).image.clone(), diff);
    return cv::countNonZero(diff.reshape(1));
  }

 private:
  MainWindow& w_;
};

namespace {

// 400 x 460 design grid scaled by 3.3: 1320 x 1518, about 2.0 megapixels.
constexpr double kScale = 3.3;

MainWindow* gWindow = nullptr;

void frontalFace(MainWindowProbe& probe) {
  const cv::Size size = pelmar::test::syntheticFaceSize(kScale);
  probe.setUp(pelmar::test::texturedPicture(size), pelmar::test::syntheticFrontalFace(kScale), 1);
}

void sideFace(MainWindowProbe& probe) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2, kScale);
  probe.setUp(s.picture, s.points, 2);
  probe.engine().getFaceDirection();
  probe.engine().buildProfile(s.silhouette);
  LandmarkList withProfile;
  probe.engine().getLandmarks(withProfile);
  probe.setUp(s.picture, withProfile, 2);
}

// The card opened by a click (its preparations run), then the slider moved between two values.
void moveSlider(benchmark::State& state, void (*picture)(MainWindowProbe&), QAbstractButton* card,
                QSlider* slider) {
  MainWindowProbe probe(*gWindow);
  picture(probe);
  card->click();
  if (!card->isChecked()) {
    state.SkipWithError("the card did not open");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    slider->setValue(50 + (round++ & 1));
  }
  if (probe.ui().wCanvas->workImage().width() < 1000) state.SkipWithError("no picture shown");
  state.counters["changed_px"] = probe.changedPixels();
  if (probe.changedPixels() == 0) state.SkipWithError("the slider changed nothing");
  slider->setValue(0);
}

void BM_faceSlimmingSlider(benchmark::State& state) {
  auto& ui = MainWindowProbe(*gWindow).ui();
  moveSlider(state, frontalFace, ui.BtnCard_shoulian, ui.Slider_shoulianAutoSize);
}

void BM_appleCheekSlider(benchmark::State& state) {
  auto& ui = MainWindowProbe(*gWindow).ui();
  moveSlider(state, frontalFace, ui.BtnCard_pingguoji, ui.Slider_pingguojiStrength);
}

void BM_sideForeheadSlider(benchmark::State& state) {
  auto& ui = MainWindowProbe(*gWindow).ui();
  moveSlider(state, sideFace, ui.BtnCard_etou, ui.Slider_lianxing_etou);
}

}  // namespace

BENCHMARK(BM_faceSlimmingSlider)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_appleCheekSlider)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sideForeheadSlider)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    // The window's folders in a temporary installation; no models are needed: the pictures
    // and their landmarks are handed to the engine directly.
    QTemporaryDir tmp;
    QDir root(tmp.path());
    root.mkpath("bin");
    root.mkpath("work");
    const QString app = root.filePath("bin");
    const QString work = root.filePath("work");
    window_seams::setFolders([app, work] { return window_seams::Folders{app, work}; });
    window_seams::setExitHook([](int) {});
    setMachineOnlineProbe([] { return false; });
    QDir::setCurrent(work);
    auto window = std::make_unique<MainWindow>();
    gWindow = window.get();
    benchmark::RunSpecifiedBenchmarks();
    window.reset();
    gWindow = nullptr;
    window_seams::setFolders(nullptr);
    window_seams::setExitHook(nullptr);
    setMachineOnlineProbe({});
  }
  benchmark::Shutdown();
  return 0;
}
