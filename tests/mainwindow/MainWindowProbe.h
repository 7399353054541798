#pragma once
// Window tests reach MainWindow's state through this friend; each test program includes it once.
// The window's folders come from a temporary installation (<tmp>/bin the program's folder,
// <tmp>/downloadPicture the work folder, <tmp>/work the working directory), its exits are
// recorded, and the engine is the recording double unless the test links the real one.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "MainWindow.h"
#include "WindowSeams.h"

class MainWindowProbe {
 public:
  explicit MainWindowProbe(MainWindow& w) : w_(w) {}
  MainWindow& window() { return w_; }
  Ui_MainWindowClass& ui() { return w_.ui; }

  // Members by name, for the tests' own checks.
  FaceBeautyProcess* engine() { return w_.m_process; }
  QWidget* overlay() { return w_.m_overlay; }
  QLabel* captionOrigin() { return w_.m_captionOrigin; }
  QLabel* captionEdited() { return w_.m_captionEdited; }
  QGraphicsDropShadowEffect* frameShadow() { return w_.m_frameShadow; }
  QNetworkAccessManager* network() { return w_.m_network; }
  int faceDirection() const { return w_.m_faceDirection; }
  float canvasScale() const { return w_.m_canvasScale; }
  QPoint canvasScroll() const { return w_.m_canvasScroll; }
  QImage loadedImage() const { return w_.m_loadedImage; }
  QString qrcodeID() const { return w_.m_qrcodeID; }
  QList<int> historyKeys() const { return w_.m_history.keys(); }

  // The background work the teardown must end.
  QMutex& uploadMutex() { return w_.m_uploadMutex; }
  QEventLoop*& uploadLoop() { return w_.m_uploadLoop; }
  std::atomic<bool>& uploadStop() { return w_.m_uploadStop; }
  QFutureSynchronizer<void>& frontTasks() { return w_.m_frontTasks; }
  QPointer<doubleEyeLidThread>& eyelidWorker() { return w_.m_eyelidWorker; }

  void shutdownAndExit(int code) { w_.shutdownAndExit(code); }

 private:
  MainWindow& w_;
};

// A temporary installation for one window, installed as the window's folders.
class WindowFolders {
 public:
  WindowFolders() {
    QDir root(tmp_.path());
    root.mkpath("bin");
    root.mkpath("work");
    root.mkpath("downloadPicture");
    const QString app = root.filePath("bin");
    const QString work = root.filePath("work");
    window_seams::setFolders([app, work] { return window_seams::Folders{app, work}; });
    window_seams::setExitHook([this](int code) { exits.push_back(code); });
  }
  ~WindowFolders() {
    window_seams::setFolders(nullptr);
    window_seams::setExitHook(nullptr);
  }
  QString root() const { return tmp_.path(); }
  QString downloadFolder() const { return tmp_.filePath("downloadPicture"); }
  QString download(const QString& name) const { return downloadFolder() + "/" + name; }

  std::vector<int> exits;

 private:
  QTemporaryDir tmp_;
};

inline bool writeFileBytes(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
