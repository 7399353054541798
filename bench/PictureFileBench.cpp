// Opening a picture file at the window's largest size: the 2-megapixel photo the window bench
// opens (astronaut.png scaled up and widened to 1728 x 1152, written as the image tools write
// PNGs), read by Qt and by the window's own reader of plain PNGs.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "PictureFile.h"

namespace {

// The photo's path, or empty (the benchmarks skipped) without the shared test data.
const QString& photo() {
  static QTemporaryDir dir;
  static QString path = [] {
    const cv::Mat small =
        cv::imread(std::string(PELMAR_SHARED_DIR) + "/testdata/faces/astronaut.png");
    if (small.empty() || !dir.isValid()) return QString();
    cv::Mat square, wide;
    cv::resize(small, square, cv::Size(1152, 1152), 0, 0, cv::INTER_CUBIC);
    cv::copyMakeBorder(square, wide, 0, 0, 288, 288, cv::BORDER_REFLECT);
    const QString p = dir.filePath("photo_2mp.png");
    return cv::imwrite(p.toStdString(), wide) ? p : QString();
  }();
  return path;
}

template <typename Read>
void readPhoto(benchmark::State& state, Read read) {
  if (photo().isEmpty()) {
    state.SkipWithError("shared testdata/faces/astronaut.png missing");
    return;
  }
  for (auto _ : state) {
    const QImage image = read(photo());
    if (image.isNull()) {
      state.SkipWithError("the photo could not be read");
      return;
    }
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_pngReadByQt(benchmark::State& state) {
  readPhoto(state, [](const QString& p) { return QImage(p); });
}
void BM_pngReadPlain(benchmark::State& state) { readPhoto(state, mainwindow::readPicture); }

}  // namespace

BENCHMARK(BM_pngReadByQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pngReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
