// The main window with the real engine on a 2-megapixel photo (astronaut.png scaled up and
// widened to 1728 x 1152), its models laid out as the program runs them: the set-up from
// openImage to the default card, offline; re-rendering a history step as undo and redo do; and
// the resident memory with a full history of local and of whole-picture edits.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "MainWindow.h"
#include "NetworkState.h"
#include "StepPicture.h"
#include "WindowInstallation.h"
#include "WindowSeams.h"

// The bench's own window on the window's private members.
class MainWindowProbe {
 public:
  explicit MainWindowProbe(MainWindow& w) : w_(w) {}
  Ui_MainWindowClass& ui() { return w_.ui; }
  QMap<int, HistoryEntry>& history() { return w_.m_history; }
  QMap<int, cv::Mat>& historyMasks() { return w_.m_historyMasks; }
  int& step() { return w_.m_step; }
  cv::Mat& workImage() { return w_.m_workImage; }
  bool& editPending() { return w_.m_editPending; }
  void openImage(const QString& path) { w_.openImage(path); }
  void commitSliderEdits() { w_.commitSliderEdits(); }
  void renderHistoryStep() { w_.renderHistoryStep(); }
  void undoStep() { w_.undoStep(); }
  void redoStep() { w_.redoStep(); }

 private:
  MainWindow& w_;
};

namespace {

using window_bench::Installation;

Installation* gInstall = nullptr;
MainWindow* gWindow = nullptr;
// Resident memory before the window was made and right after (models loaded, no picture).
double gResidentNoWindow = 0;
double gResidentEmptyWindow = 0;

using window_bench::settle;

double residentMB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A fresh picture with only step 0, as the start-screen return leaves it; false when the
// set-up did not reach the face-shape card.
bool freshPicture(MainWindowProbe& probe) {
  probe.history().clear();
  probe.historyMasks().clear();
  probe.openImage(gInstall->photo);
  settle();
  return probe.history().keys() == QList<int>{0} && probe.ui().BtnCard_lianxing->isChecked();
}

// `count` committed slider edits on the face-shape card, each on top of the previous step.
void commitEdits(MainWindowProbe& probe, int count) {
  for (int i = 0; i < count; ++i) {
    probe.ui().Slider_lianxing_taiyangxue->setValue(i % 2 == 0 ? 20 : 10);
    probe.commitSliderEdits();
  }
}

bool ready(benchmark::State& state) {
  if (gInstall == nullptr || !gInstall->error.empty()) {
    state.SkipWithError(gInstall ? gInstall->error.c_str() : "no installation");
    return false;
  }
  return true;
}

// openImage on the same window again and again, as each new picture is set up in PelMar:
// reading, analysis (landmarks, direction, label map), origin.jpg, step 0, the default card.
void BM_openImageToDefaultCard(benchmark::State& state) {
  if (!ready(state)) return;
  MainWindowProbe probe(*gWindow);
  for (auto _ : state) {
    probe.openImage(gInstall->photo);
    state.PauseTiming();
    settle();
    const bool ok = probe.ui().BtnCard_lianxing->isChecked() && probe.history().contains(0);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the set-up did not reach the face-shape card");
      return;
    }
  }
}

// The window on a fresh picture with steps 0..5; false (the benchmark skipped) when it cannot be.
bool withFiveSteps(benchmark::State& state, MainWindowProbe& probe) {
  if (!freshPicture(probe)) {
    state.SkipWithError("the set-up did not reach the face-shape card");
    return false;
  }
  commitEdits(probe, 5);
  return true;
}

// Steps 0..5; each iteration renders step 4 or 5 (the pictures differ), as undo/redo do.
void BM_renderHistoryStep(benchmark::State& state) {
  if (!ready(state)) return;
  MainWindowProbe probe(*gWindow);
  if (!withFiveSteps(state, probe)) return;
  int round = 0;
  for (auto _ : state) {
    probe.step() = 4 + (round++ & 1);
    probe.renderHistoryStep();
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
}

// What an undo/redo bench times of each iteration's undo and redo.
enum class Timed { kPair, kUndo, kRedo };

// One undo and one redo per iteration; `timed` says which of them the clock sees (both run in
// every case, so the steps read are the same). The events they queue are let run untimed.
void timeUndoRedo(benchmark::State& state, MainWindowProbe& probe, Timed timed = Timed::kPair) {
  for (auto _ : state) {
    if (timed == Timed::kRedo) state.PauseTiming();
    probe.undoStep();
    if (timed == Timed::kUndo) state.PauseTiming();
    if (timed != Timed::kPair) settle();
    if (timed == Timed::kRedo) state.ResumeTiming();
    probe.redoStep();
    if (timed != Timed::kUndo) state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
}

// One undo and one redo (5 -> 4 -> 5) per iteration, with the slider and mode resets and the
// open card's refresh; the button guard is 0 ms.
void undoRedoLocal(benchmark::State& state, Timed timed) {
  if (!ready(state)) return;
  MainWindowProbe probe(*gWindow);
  if (!withFiveSteps(state, probe)) return;
  timeUndoRedo(state, probe, timed);
  if (probe.step() != 5) state.SkipWithError("undo/redo did not return to step 5");
}

void BM_undoRedoPair(benchmark::State& state) { undoRedoLocal(state, Timed::kPair); }
// The undo alone (5 -> 4), and the redo alone (4 -> 5), of the same pairs.
void BM_undo(benchmark::State& state) { undoRedoLocal(state, Timed::kUndo); }
void BM_redo(benchmark::State& state) { undoRedoLocal(state, Timed::kRedo); }

// `count` committed whitening edits at 99, each on top of the previous step: edits that change
// the picture almost everywhere.
void commitWhitening(MainWindowProbe& probe, int count) {
  for (int i = 0; i < count; ++i) {
    probe.ui().Slider_meibaiStrength->setValue(0);
    probe.ui().Slider_meibaiStrength->setValue(99);
    probe.commitSliderEdits();
  }
}

// As BM_undoRedoPair between steps of whole-picture edits (whitening at 99), every tile of the
// picture changed; the face-shape card is open again, so only the history's work is timed.
void undoRedoWholePicture(benchmark::State& state, Timed timed) {
  if (!ready(state)) return;
  MainWindowProbe probe(*gWindow);
  if (!freshPicture(probe)) {
    state.SkipWithError("the set-up did not reach the face-shape card");
    return;
  }
  probe.ui().BtnCard_meibai->click();
  settle();
  commitWhitening(probe, 5);
  probe.ui().BtnCard_lianxing->click();
  settle();
  // Leaving the card committed its slider once more, a step equal to the one below: the pairs
  // go from the one below it, which differs from its own below everywhere.
  probe.undoStep();
  settle();
  const int last = probe.step();
  if (!probe.ui().BtnCard_lianxing->isChecked() || last < 5 ||
      mainwindow::samePixels(probe.history().value(last).image.clone(),
                             probe.history().value(last - 1).image.clone())) {
    state.SkipWithError("the whitening steps were not made");
    return;
  }
  timeUndoRedo(state, probe, timed);
  if (probe.step() != last) state.SkipWithError("undo/redo did not return to the last step");
}

void BM_undoRedoPairWholePicture(benchmark::State& state) {
  undoRedoWholePicture(state, Timed::kPair);
}
void BM_undoWholePicture(benchmark::State& state) { undoRedoWholePicture(state, Timed::kUndo); }
void BM_redoWholePicture(benchmark::State& state) { undoRedoWholePicture(state, Timed::kRedo); }

// The undo right after a commit, the common case: nothing of the steps below was read back
// before it. Two pictures made by real edits (temple-slider edits; whitening at 99) are
// committed in turn on the face-shape card, its sliders at 0, so the undo does only the
// history's work; each iteration commits the first on top of the second (untimed) and undoes
// it.
void undoAfterCommit(benchmark::State& state, bool wholePicture) {
  if (!ready(state)) return;
  MainWindowProbe probe(*gWindow);
  if (!freshPicture(probe)) {
    state.SkipWithError("the set-up did not reach the face-shape card");
    return;
  }
  if (wholePicture) {
    probe.ui().BtnCard_meibai->click();
    settle();
    commitWhitening(probe, 2);
  } else {
    commitEdits(probe, 2);
  }
  const cv::Mat pictures[2] = {probe.history().value(probe.step() - 1).image.clone(),
                               probe.history().value(probe.step()).image.clone()};
  probe.ui().Slider_lianxing_taiyangxue->setValue(0);
  probe.ui().BtnCard_lianxing->click();
  settle();
  if (!probe.ui().BtnCard_lianxing->isChecked() ||
      mainwindow::samePixels(pictures[0], pictures[1])) {
    state.SkipWithError("the edits were not made");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    probe.workImage() = pictures[0].clone();
    probe.editPending() = true;
    probe.commitSliderEdits();
    settle();
    state.ResumeTiming();
    probe.undoStep();
    state.PauseTiming();
    settle();
    const bool right = mainwindow::samePixels(probe.workImage(), pictures[1]);
    state.ResumeTiming();
    if (!right) {
      state.SkipWithError("the undo did not show the step below");
      return;
    }
  }
}

void BM_undoAfterCommit(benchmark::State& state) { undoAfterCommit(state, false); }
void BM_undoAfterCommitWholePicture(benchmark::State& state) { undoAfterCommit(state, true); }

// Resident memory with a full history: 21 commits after a fresh picture (made by `edits`) leave
// steps {0, 2..21} with their masks, then one undo and redo. Timed: the 21 slider moves and
// commits.
template <typename Edits>
void historyMemory(benchmark::State& state, const char* card, Edits edits) {
  if (!ready(state)) return;
  MainWindowProbe probe(*gWindow);
  double before = 0, after = 0, afterUndo = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!freshPicture(probe)) {
      state.SkipWithError("the set-up did not reach the face-shape card");
      return;
    }
    QAbstractButton* b = probe.ui().centralWidget->findChild<QAbstractButton*>(card);
    if (b && !b->isChecked()) b->click();
    settle();
    if (!b || !b->isChecked()) {
      state.SkipWithError("the card did not open");
      return;
    }
    malloc_trim(0);  // what a previous round freed is not counted as this picture's
    before = residentMB();
    state.ResumeTiming();
    edits(probe, 21);
    state.PauseTiming();
    settle();
    after = residentMB();
    // One undo and redo: what reading steps back keeps resident on top.
    probe.undoStep();
    probe.redoStep();
    settle();
    afterUndo = residentMB();
    state.ResumeTiming();
  }
  if (probe.history().size() != 21) state.SkipWithError("the history does not hold 21 steps");
  state.counters["rss_no_window_MB"] = gResidentNoWindow;
  state.counters["rss_empty_window_MB"] = gResidentEmptyWindow;
  state.counters["rss_step0_MB"] = before;
  state.counters["rss_full_MB"] = after;
  state.counters["rss_undo_redo_MB"] = afterUndo;
  state.counters["history_MB"] = after - before;
  // The pixels of the history's pictures and masks at full size, against the growth above.
  double stored = 0;
  for (const HistoryEntry& entry : probe.history())
    stored += double(entry.image.total() * entry.image.elemSize());
  for (const cv::Mat& mask : probe.historyMasks()) stored += double(mask.total() * mask.elemSize());
  state.counters["stored_MB"] = stored / (1024.0 * 1024.0);
  // What the history keeps of its pictures: a tile shared by several steps counted once, its
  // pixels and what it takes compressed.
  state.counters["picture_tiles_MB"] =
      double(mainwindow::StepPicture::storedBytes()) / (1024.0 * 1024.0);
  state.counters["kept_tiles_MB"] =
      double(mainwindow::StepPicture::keptBytes()) / (1024.0 * 1024.0);
}

// The photo whitened as the whitening card at 99 would leave it (every pixel changed): what a
// whole-picture step stores.
cv::Mat wholePictureStep() {
  cv::Mat photo = cv::imread(gInstall->photo.toStdString());
  if (!photo.empty()) photo.convertTo(photo, -1, 0.8, 50);
  return photo;
}

// Storing such a step in the history: every tile new, compressed.
void BM_historyStorePicture(benchmark::State& state) {
  if (!ready(state)) return;
  const cv::Mat picture = wholePictureStep();
  for (auto _ : state) {
    const mainwindow::StepPicture stored(picture);
    benchmark::DoNotOptimize(stored.rows());
  }
}

// Reading such steps back in turn, as undo and redo between whole-picture edits do before the
// engine and canvas take them: every tile differs from the picture read before, so every tile is
// decompressed.
void BM_historyReadPicture(benchmark::State& state) {
  if (!ready(state)) return;
  const cv::Mat whitened = wholePictureStep();
  cv::Mat twice;
  whitened.convertTo(twice, -1, 0.8, 50);
  const mainwindow::StepPicture stored[2] = {whitened, twice};
  int round = 0;
  for (auto _ : state) {
    const cv::Mat back = stored[round++ & 1].clone();
    benchmark::DoNotOptimize(back.data);
  }
  state.counters["kept_MB"] = double(mainwindow::StepPicture::keptBytes()) / (1024.0 * 1024.0);
}

// Local edits: the face-shape card's temple slider.
void BM_fullHistoryMemory(benchmark::State& state) {
  historyMemory(state, "BtnCard_lianxing", commitEdits);
}

// Whole-picture edits: whitening at 99.
void BM_fullHistoryMemoryWholePicture(benchmark::State& state) {
  historyMemory(state, "BtnCard_meibai", commitWhitening);
}

}  // namespace

BENCHMARK(BM_fullHistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_fullHistoryMemoryWholePicture)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_openImageToDefaultCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_renderHistoryStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undoRedoPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undoRedoPairWholePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_redo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undoWholePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_redoWholePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undoAfterCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undoAfterCommitWholePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_historyStorePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_historyReadPicture)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return window_bench::runWindowBenchmarks(
      argc, argv, gInstall, gWindow, [] { gResidentNoWindow = residentMB(); },
      [](MainWindow&) { gResidentEmptyWindow = residentMB(); }, /*asRun=*/true);
}
