// Brush strokes on the editing canvas with the real engine on the 2-megapixel photo: one stroke
// of 20 pointer points, from the press to the canvas showing the result, for the face-slimming
// drag, the blemish brush and the buffing texture brush; and the skin-buffing slider from its
// value change to the canvas.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <memory>
#include <vector>

#include "GraphicCanvas.h"
#include "MainWindow.h"
#include "WindowInstallation.h"

// The bench's own window on the window's private members.
class MainWindowProbe {
 public:
  explicit MainWindowProbe(MainWindow& w) : w_(w) {}
  Ui_MainWindowClass& ui() { return w_.ui; }
  QMap<int, HistoryEntry>& history() { return w_.m_history; }
  float& brushSize() { return w_.m_brushSize; }
  float& brushStrength() { return w_.m_brushStrength; }
  void openImage(const QString& path) { w_.openImage(path); }
  void renderHistoryStep() { w_.renderHistoryStep(); }
  void initShoulianModeSwitches() { w_.initShoulianModeSwitches(); }

 private:
  MainWindow& w_;
};

namespace {

window_bench::Installation* gInstall = nullptr;
MainWindow* gWindow = nullptr;

using window_bench::settle;

// The picture set up with its default card; false when the set-up did not get there.
bool freshPicture(MainWindowProbe& probe) {
  probe.history().clear();
  probe.openImage(gInstall->photo);
  settle();
  return probe.history().keys() == QList<int>{0} && probe.ui().BtnCard_lianxing->isChecked();
}

bool ready(benchmark::State& state, MainWindowProbe& probe) {
  if (gInstall == nullptr || !gInstall->error.empty()) {
    state.SkipWithError(gInstall ? gInstall->error.c_str() : "no installation");
    return false;
  }
  if (!freshPicture(probe)) {
    state.SkipWithError("the set-up did not reach the face-shape card");
    return false;
  }
  return true;
}

void sendMouse(GraphicCanvas& canvas, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QWidget* viewport = canvas.viewport();
  QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

QGraphicsPixmapItem* pictureItem(GraphicCanvas& canvas) {
  for (QGraphicsItem* item : canvas.scene()->items())
    if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item)) return pixmap;
  return nullptr;
}

// 20 viewport points over a short horizontal path across the face's middle.
std::vector<QPoint> strokeOverFace(GraphicCanvas& canvas, const HistoryEntry& step) {
  const cv::Point2d nose = step.landmarks.size() > 54 ? step.landmarks[54] : cv::Point2d(864, 576);
  std::vector<QPoint> points;
  QGraphicsPixmapItem* item = pictureItem(canvas);
  for (int i = 0; i < 20; ++i) {
    const QPointF picture(nose.x - 60 + i * 3, nose.y + 20);
    points.push_back(canvas.mapFromScene(item->mapToScene(picture)));
  }
  return points;
}

// One stroke with the left button: press, 20 moves, release.
void stroke(GraphicCanvas& canvas, const std::vector<QPoint>& points) {
  sendMouse(canvas, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
  for (const QPoint& p : points)
    sendMouse(canvas, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
  sendMouse(canvas, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
}

// The card opened and its manual mode chosen; then strokes, each on the step's picture.
void strokeBench(benchmark::State& state, QAbstractButton* section, QAbstractButton* card,
                 QAbstractButton* manual, float size, float strength) {
  MainWindowProbe probe(*gWindow);
  if (!ready(state, probe)) return;
  auto& ui = probe.ui();
  section->click();
  card->click();
  probe.brushSize() = size;
  probe.brushStrength() = strength;
  ui.wCanvas->setBrushRadius(int(size));
  manual->setChecked(true);
  settle();
  const std::vector<QPoint> points = strokeOverFace(*ui.wCanvas, probe.history().value(0));
  const QImage before = ui.wCanvas->workImage();
  bool changed = true;
  for (auto _ : state) {
    stroke(*ui.wCanvas, points);
    state.PauseTiming();
    changed = changed && ui.wCanvas->workImage() != before;
    probe.renderHistoryStep();  // the next stroke starts from the step's picture again
    settle();
    state.ResumeTiming();
  }
  if (!changed) state.SkipWithError("a stroke left the canvas unchanged");
}

void BM_strokeFaceSlimDrag(benchmark::State& state) {
  if (gWindow == nullptr) return state.SkipWithError("no window");
  auto& ui = MainWindowProbe(*gWindow).ui();
  strokeBench(state, ui.tBSection, ui.BtnCard_shoulian, ui.BtnAM_shoulianM, 60.0f, 60.0f);
}

void BM_strokeBlemish(benchmark::State& state) {
  if (gWindow == nullptr) return state.SkipWithError("no window");
  auto& ui = MainWindowProbe(*gWindow).ui();
  strokeBench(state, ui.tBSection_2, ui.BtnCard_quban, ui.BtnAM_qubanM, 15.0f, 0.0f);
}

void BM_strokeBuffingBrush(benchmark::State& state) {
  if (gWindow == nullptr) return state.SkipWithError("no window");
  auto& ui = MainWindowProbe(*gWindow).ui();
  strokeBench(state, ui.tBSection_2, ui.BtnCard_mopi, ui.BtnAM_mopiM, 25.0f, 60.0f);
}

// valueChanged of Slider_mopiAutoStrength to the canvas showing the buffed picture; the value
// alternates between 30 and 60 so that every step changes it.
void BM_buffingSliderToCanvas(benchmark::State& state) {
  MainWindowProbe probe(*gWindow);
  if (!ready(state, probe)) return;
  auto& ui = probe.ui();
  ui.tBSection_2->click();
  ui.BtnCard_mopi->click();
  settle();
  const QImage before = ui.wCanvas->workImage();
  int round = 0;
  for (auto _ : state) ui.Slider_mopiAutoStrength->setValue(round++ % 2 == 0 ? 30 : 60);
  if (ui.wCanvas->workImage() == before)
    state.SkipWithError("the slider's effect does not reach the canvas");
}

}  // namespace

BENCHMARK(BM_strokeFaceSlimDrag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strokeBlemish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strokeBuffingBrush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buffingSliderToCanvas)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return window_bench::runWindowBenchmarks(argc, argv, gInstall, gWindow, nullptr,
                                           [](MainWindow& window) {
                                             MainWindowProbe probe(window);
                                             // The face-slimming groups belong to the
                                             // reshaping wiring; made here when it lacks them.
                                             if (probe.ui().BtnAM_shoulianA->group() == nullptr)
                                               probe.initShoulianModeSwitches();
                                             window.resize(1600, 1000);
                                             window.show();
                                             settle();
                                           });
}
