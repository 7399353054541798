// Saving a 2-megapixel picture (1632 x 1224) through the save dialog's own write: the chosen
// format through a temporary file renamed over the target. The encoder dominates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "SaveDialog.h"
#include "WindowSeams.h"

namespace {

QImage photoLike(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Smooth gradients with some texture, closer to a photo than a flat fill.
      row[x] = qRgb((x / 7 + y / 5) % 256, (x * y / 97) % 256, (x + 3 * y) / 11 % 256);
    }
  }
  return picture;
}

void saveAs(benchmark::State& state, const char* suffix) {
  QTemporaryDir folder;
  const QString path = folder.path();
  window_seams::setFolders([path] { return window_seams::Folders{path, path}; });
  {
    QSettings ini(path + "/savePath.ini", QSettings::IniFormat);
    ini.setValue("savePath/name", path + "/");
  }
  SaveDialog dialog(photoLike(1632, 1224));
  dialog.findChild<QComboBox*>("comboBox_name")->setCurrentText(suffix);
  dialog.findChild<QLineEdit*>("lineEdit_name")->setText("bench");
  auto* page = dialog.findChild<QStackedWidget*>("stackedWidget");
  for (auto _ : state) {
    page->setCurrentIndex(0);
    dialog.savePic();
    if (page->currentIndex() != 1) state.SkipWithError("save failed");
  }
  window_seams::setFolders(nullptr);
}

void BM_saveJpeg2MP(benchmark::State& state) { saveAs(state, ".jpg"); }
void BM_savePng2MP(benchmark::State& state) { saveAs(state, ".png"); }

}  // namespace

BENCHMARK(BM_saveJpeg2MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_savePng2MP)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
