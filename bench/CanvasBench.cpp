#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "GraphicCanvas.h"

namespace {
// A 2-megapixel picture (3:2) with some structure, so scaling does real work.
QImage twoMegapixelPicture() {
  QImage image(1728, 1152, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
  }
  return image;
}

struct ShownCanvas {
  GraphicCanvas canvas;
  ShownCanvas() {
    canvas.setFrameShape(QFrame::NoFrame);
    canvas.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas.resize(1280, 800);
    canvas.show();
    QCoreApplication::processEvents();
  }
};
}  // namespace

// What every edit costs on screen: the new picture is converted, fitted and painted.
static void BM_canvasSetWorkImageAndRepaint2MP(benchmark::State& state) {
  ShownCanvas shown;
  const QImage picture = twoMegapixelPicture();
  for (auto _ : state) {
    shown.canvas.setWorkImage(picture);
    shown.canvas.viewport()->repaint();
  }
}
BENCHMARK(BM_canvasSetWorkImageAndRepaint2MP)->Unit(benchmark::kMillisecond);

// A repaint alone (the picture already shown, smooth scaling into the view).
static void BM_canvasRepaint2MP(benchmark::State& state) {
  ShownCanvas shown;
  shown.canvas.setWorkImage(twoMegapixelPicture());
  for (auto _ : state) shown.canvas.viewport()->repaint();
}
BENCHMARK(BM_canvasRepaint2MP)->Unit(benchmark::kMillisecond);

// One step of a texture brush of radius 30 while the left button is held: the circle, the
// conversion of the whole picture for display, and the repaint.
static void BM_canvasTextureBrushStep2MP(benchmark::State& state) {
  ShownCanvas shown;
  shown.canvas.setWorkImage(twoMegapixelPicture());
  QImage texture(1728, 1152, QImage::Format_RGB32);
  texture.fill(Qt::white);
  shown.canvas.setBrushTexture(texture);
  shown.canvas.setBrushRadius(30);
  shown.canvas.setBrush(true, 2);
  QWidget* viewport = shown.canvas.viewport();
  int step = 0;
  for (auto _ : state) {
    const QPoint pos(400 + (step++ % 400), 400);
    QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    viewport->repaint();
  }
}
BENCHMARK(BM_canvasTextureBrushStep2MP)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
