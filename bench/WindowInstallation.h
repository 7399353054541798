#pragma once
// The window benchmarks' installation: a temporary program folder with the shared models and
// the 2-megapixel photo (astronaut.png scaled up and widened to 1728 x 1152), installed as the
// window's folders, offline, with no button guard.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "MainWindow.h"
#include "NetworkState.h"
#include "WindowSeams.h"

namespace window_bench {

namespace fs = std::filesystem;
inline const std::string kShared = PELMAR_SHARED_DIR;

// A temporary installation (bin/, downloadPicture/, work/ with the "models" folder) and the
// photo. `error` says what is missing when the window cannot be benchmarked.
struct Installation {
  QTemporaryDir tmp;
  QString photo;
  std::string error;

  // asRun: the models as the program is laid out to run (the real U-Net face parser under the
  // parser's file names, the 106-point landmark network, each with its fallback); else the
  // random-weight parser and the dlib landmark folder first.
  explicit Installation(bool asRun = false) {
    if (!tmp.isValid()) {
      error = "no temporary folder";
      return;
    }
    QDir root(tmp.path());
    for (const char* sub : {"bin", "downloadPicture", "work/models"}) root.mkpath(sub);
    const std::string models = root.filePath("work/models").toStdString();
    for (const char* m : {"scrfd", "pplitesegt12"}) {
      if (!fs::exists(kShared + "/models/" + m)) {
        error = std::string("shared models/") + m + " missing";
        return;
      }
    }
    std::error_code ec;
    fs::create_symlink(kShared + "/models/scrfd", models + "/scrfd", ec);
    const std::string unet = kShared + "/models/faceparser-unet/face12_seg_unetsmall";
    if (asRun && fs::exists(unet + ".param") && fs::exists(unet + ".bin")) {
      fs::create_directories(models + "/pplitesegt12", ec);
      for (const char* ext : {".param", ".bin"})
        fs::create_symlink(unet + ext, models + "/pplitesegt12/face12_seg_pplitesegb-opt" + ext,
                           ec);
    } else {
      fs::create_symlink(kShared + "/models/pplitesegt12", models + "/pplitesegt12", ec);
    }
    // The dlib landmark folder, or the 106-point one when Debian's predictor is absent (the
    // other way round for asRun).
    const std::string lm = models + "/rtmpose-m-ort-lapa134";
    const std::string dlib =
        "python3 '" PELMAR_SOURCE_DIR "/tools/write-landmark-model.py' '" + lm + "' >/dev/null";
    const std::string pfld =
        "python3 '" PELMAR_SOURCE_DIR "/tools/write-pfld-landmark-model.py' '" + lm +
        "' --force --network '" + kShared + "/models/landmark-pfld106' >/dev/null";
    const bool written = asRun ? std::system(pfld.c_str()) == 0 || std::system(dlib.c_str()) == 0
                               : std::system(dlib.c_str()) == 0 || std::system(pfld.c_str()) == 0;
    if (!written) {
      error = "no landmark folder could be written";
      return;
    }
    const cv::Mat small = cv::imread(kShared + "/testdata/faces/astronaut.png");
    if (small.empty()) {
      error = "shared testdata/faces/astronaut.png missing";
      return;
    }
    // 1152 x 1152 keeps the face's proportions; the mirrored sides make it 1728 x 1152.
    cv::Mat square, wide;
    cv::resize(small, square, cv::Size(1152, 1152), 0, 0, cv::INTER_CUBIC);
    cv::copyMakeBorder(square, wide, 0, 0, 288, 288, cv::BORDER_REFLECT);
    photo = root.filePath("photo_2mp.png");
    if (!cv::imwrite(photo.toStdString(), wide)) error = "photo not written";
    const QString app = root.filePath("bin");
    const QString work = root.filePath("work");
    window_seams::setFolders([app, work] { return window_seams::Folders{app, work}; });
    window_seams::setExitHook([](int) {});
    window_seams::Durations quick;
    quick.buttonGuard = 0;
    window_seams::setDurations(quick);
    setMachineOnlineProbe([] { return false; });
    QDir::setCurrent(work);
  }
};

// Pending events handled, as the event loop would between two user actions.
inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs the selected benchmarks with one window on one installation, offscreen. Any dialog is
// answered at once, so that a fault cannot hang the program. `install` and `window` point at
// them while the benchmarks run (the window is null when the installation failed);
// `beforeWindow` and `afterWindow` run around the window's construction.
inline int runWindowBenchmarks(int argc, char** argv, Installation*& install, MainWindow*& window,
                               std::function<void()> beforeWindow = nullptr,
                               std::function<void(MainWindow&)> afterWindow = nullptr,
                               bool asRun = false) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QTimer answers;
  QObject::connect(&answers, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  answers.start(50);
  {
    Installation installation(asRun);
    install = &installation;
    std::unique_ptr<MainWindow> made;
    if (installation.error.empty()) {
      if (beforeWindow) beforeWindow();
      made = std::make_unique<MainWindow>();
      window = made.get();
      settle();
      if (afterWindow) afterWindow(*made);
    }
    benchmark::RunSpecifiedBenchmarks();
    made.reset();
    window = nullptr;
    install = nullptr;
    window_seams::setFolders(nullptr);
    window_seams::setExitHook(nullptr);
    setMachineOnlineProbe({});
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace window_bench
