/*
 * Gives a window test four tools: named access to MainWindow's private state, a throwaway folder
 * tree, whole-file read and write helpers, and a timer that answers modal dialogs. A WindowFolders
 * object has to be alive while the window uses its folders or exits, because its callbacks supply
 * both. A ScriptedDialogs object has to exist before the action that opens a dialog, since that
 * action does not return until the dialog is closed. The probe holds just a reference to the
 * window, so it is cheap to make where needed and must not be used once the window is gone.
 */
#pragma once
// Window tests reach MainWindow's state through this friend; each test program includes it once.
// The window's folders come from a temporary installation (<tmp>/bin the program's folder,
// <tmp>/downloadPicture the work folder, <tmp>/work the working directory), its exits are
// recorded, and the engine is the recording double unless the test links the real one.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <vector>

#include "MainWindow.h"
#include "WindowSeams.h"

// The methods forward straight to the window and check nothing, so whatever a window method
// requires of its caller is required here too. Accessors that return a reference let a test plant
// a value; those that return by value are for reading.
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
  // QImage shares its pixels until one side writes, so the returned picture keeps its content when
  // the window later changes its own. Use loadedImageRef() to alter the member itself.
  QImage loadedImage() const { return w_.m_loadedImage; }
  QImage& loadedImageRef() { return w_.m_loadedImage; }
  cv::Mat& loadedMat() { return w_.m_loadedMat; }
  QString qrcodeID() const { return w_.m_qrcodeID; }
  QList<int> historyKeys() const { return w_.m_history.keys(); }
  // Read a step with value(), not with operator[]: on a QMap, operator[] inserts an empty entry
  // for a missing key and so would change the history under test.
  QMap<int, HistoryEntry>& history() { return w_.m_history; }
  QMap<int, cv::Mat>& historyMasks() { return w_.m_historyMasks; }
  int& step() { return w_.m_step; }
  QImage originImage() const { return w_.m_originImage; }
  // Returned by value, yet a cv::Mat copy still points at the same pixels. Clone it before writing
  // to it or keeping it as a snapshot.
  cv::Mat originMat() const { return w_.m_originMat; }
  LandmarkList originLandmarks() const { return w_.m_originLandmarks; }
  cv::Mat originSegMask() const { return w_.m_originSegMask; }
  cv::Mat& workImage() { return w_.m_workImage; }
  LandmarkList& workLandmarks() { return w_.m_workLandmarks; }
  cv::Mat& workSegMask() { return w_.m_workSegMask; }
  bool& saved() { return w_.m_saved; }
  bool& editPending() { return w_.m_editPending; }
  bool& keepViewOnce() { return w_.m_keepViewOnce; }
  float& brushSize() { return w_.m_brushSize; }
  float& brushStrength() { return w_.m_brushStrength; }
  bool compareReady() const { return w_.m_compareReady; }
  // Assigns the two fields and calls no window method, so nothing is redrawn or clamped by this
  // call.
  void setCanvasView(float scale, QPoint scroll) {
    w_.m_canvasScale = scale;
    w_.m_canvasScroll = scroll;
  }
  QButtonGroup* cardGroup() { return w_.m_cardGroup; }
  QButtonGroup* sectionGroup() { return w_.m_sectionGroup; }
  const FeatureCardTable& cardTable() const { return w_.m_cardTable; }

  // The window's own operations, by name.
  void openImage(const QString& path) { w_.openImage(path); }
  void receiveSideFacePic(const QString& path) { w_.receiveSideFacePic(path); }
  void commitSliderEdits() { w_.commitSliderEdits(); }
  void renderHistoryStep() { w_.renderHistoryStep(); }
  void undoStep() { w_.undoStep(); }
  void redoStep() { w_.redoStep(); }
  void clearAllSteps() { w_.clearAllSteps(); }
  void resetPanels() { w_.resetPanels(); }
  void enableCardsForFace(int direction) { w_.enableCardsForFace(direction); }
  void checkButtonSilently(QButtonGroup* group, int id) { w_.checkButtonSilently(group, id); }
  void manualDraw(const QList<QPoint>& points, int type) { w_.ManualDraw(points, type); }
  void previewMirror(int side) { w_.previewMirror(side); }
  void applyMopi(int value) { w_.applyMopi(value); }
  void applyMeibai() { w_.applyMeibai(); }
  void applyQuban() { w_.applyQuban(); }
  bool& brushApplied() { return w_.m_brushApplied; }
  cv::Mat& brushResult() { return w_.m_brushResult; }
  cv::Mat& brushSource() { return w_.m_brushSource; }

  // The background work the teardown must end.
  std::mutex& uploadMutex() { return w_.m_uploadMutex; }
  // A reference to the pointer itself, so a test can put a loop of its own there or clear it, as
  // well as read the current one.
  QEventLoop*& uploadLoop() { return w_.m_uploadLoop; }
  std::atomic<bool>& uploadStop() { return w_.m_uploadStop; }
  QFutureSynchronizer<void>& frontTasks() { return w_.m_frontTasks; }
  // The QPointer turns null when the worker object is deleted, so a test can watch its end without
  // holding a dangling pointer.
  QPointer<doubleEyeLidThread>& eyelidWorker() { return w_.m_eyelidWorker; }

  void shutdownAndExit(int code) { w_.shutdownAndExit(code); }

  // The uploads.
  void setQrcodeID(const QString& id) { w_.setQrcodeID(id); }
  void startFrontUpload(const QString& path) { w_.startFrontUpload(path); }
  void stopFrontUpload() { w_.stopFrontUpload(); }
  // The generation comes from the caller, so a test can pass the current uploadGeneration() or a
  // number that differs from it.
  void storeFrontReply(const QString& path, const QImage& picture, int generation) {
    w_.storeFrontReply(path, picture, generation);
  }
  std::atomic<int>& uploadGeneration() { return w_.m_uploadGeneration; }
  std::atomic<bool>& compareReadyFlag() { return w_.m_compareReady; }
  ProcessBarDialog* progressDialog() { return w_.m_progressDialog; }
  QTimer* sideFaceTimer() { return w_.m_sideFaceTimer; }
  // Title bar, tool bar, saving and the side-by-side comparison.
  void saveImage() { w_.saveImage(); }
  void saveCompareImage() { w_.saveCompareImage(); }
  void buildSideBySideCompare() { w_.buildSideBySideCompare(); }
  QString readWaterMarkText() { return w_.readWaterMarkText(); }
  void changeLanguage(QSize size) { w_.changeLanguage(size); }
  void toggleMaximized() { w_.toggleMaximized(); }
  QImage compareOrigin() const { return w_.m_compareOrigin; }
  QImage compareEdited() const { return w_.m_compareEdited; }
  QImage& originImageRef() { return w_.m_originImage; }
  QPoint pressPos() const { return w_.m_pressPos; }
  // Brushes, mode switches and line tools.
  QImage brushedImage() const { return w_.m_brushedImage; }
  QColor& ejLineColor() { return w_.m_ejLineColor; }
  qint64& lastQubanClick() { return w_.m_lastQubanClick; }
  QButtonGroup* mopiModeGroup() { return w_.m_mopiModeGroup; }
  QButtonGroup* meibaiModeGroup() { return w_.m_meibaiModeGroup; }
  QButtonGroup* quHYQModeGroup() { return w_.m_quHYQModeGroup; }
  QButtonGroup* liangyanModeGroup() { return w_.m_liangyanModeGroup; }
  QButtonGroup* shoulianModeGroup() { return w_.m_shoulianModeGroup; }
  QButtonGroup* shoulianBrushGroup() { return w_.m_shoulianBrushGroup; }
  cv::Mat makeStrokeMask(const QList<QPoint>& points, int type) {
    return w_.makeStrokeMask(points, type);
  }
  void useBrushedImage(const QImage& image) { w_.useBrushedImage(image); }
  void drawProfileLines(int type) { w_.drawProfileLines(type); }
  // The double-eyelid job and card.
  loadDialog* loadWait() { return w_.m_loadDialog; }
  cv::Mat& eyelidBase() { return w_.m_eyelidBase; }
  cv::Mat& eyelidScratch() { return w_.m_eyelidScratch; }
  QButtonGroup* eyelidStyleGroup() { return w_.m_shuangyanpiStyleGroup; }
  bool eyelidJobAbandoned() const { return w_.m_eyelidJobAbandoned; }
  void initDoubleEyelidCard() { w_.initDoubleEyelidCard(); }
  void startDoubleEyelidJob(int style, int height) { w_.startDoubleEyelidJob(style, height); }
  void parseDoubleEyelidData(DoubleEyelidData& data) { w_.parseDoubleEyelidData(data); }

 private:
  MainWindow& w_;
};

// A temporary installation for one window, installed as the window's folders.
class WindowFolders {
 public:
  // The folders are made before the callback is installed, so the paths it hands out already
  // exist. downloadPicture is created beside bin but is not one of the two paths given to the
  // window.
  WindowFolders() {
    QDir root(tmp_.path());
    root.mkpath("bin");
    root.mkpath("work");
    root.mkpath("downloadPicture");
    const QString app = root.filePath("bin");
    const QString work = root.filePath("work");
    // Captured by value, because app and work are locals of this constructor and the callback runs
    // long after it has returned.
    window_seams::setFolders([app, work] { return window_seams::Folders{app, work}; });
    // The hook writes through this, so the object must outlive its use; the destructor takes the
    // hook out again.
    window_seams::setExitHook([this](int code) { exits.push_back(code); });
  }
  // The callbacks are removed in the destructor body, which runs before the members are destroyed,
  // so no exit can be recorded into a dead vector and no path to the deleted folder is handed out.
  ~WindowFolders() {
    window_seams::setFolders(nullptr);
    window_seams::setExitHook(nullptr);
  }
  QString root() const { return tmp_.path(); }
  QString downloadFolder() const { return tmp_.filePath("downloadPicture"); }
  QString download(const QString& name) const { return downloadFolder() + "/" + name; }

  // Exit codes in the order they were asked for; empty as long as the hook has not been called.
  std::vector<int> exits;

 private:
  QTemporaryDir tmp_;
};

// True when the file opened and the byte count matches, so a short write or an error (-1) gives
// false. An existing file is replaced. The parent folder must exist, as QFile does not create it.
inline bool writeFileBytes(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A missing file and an empty one both give an empty array; check for existence first where the
// difference matters.
inline QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers every modal dialog the window runs, one at a time: `answer` gets each new one (return
// the dialog's result to give, or a negative number to leave that dialog to the window). What was
// seen is kept as "<class>: <label texts>".
class ScriptedDialogs : public QObject {
 public:
  // A modal dialog runs its own event loop, so this timer keeps firing while the test is still
  // blocked inside click(). Polling every 20 ms finds the dialog without the window having to
  // announce it.
  explicit ScriptedDialogs(std::function<int(QDialog*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // A dialog left open by a negative answer is still there at the next tick; without the last_
      // check it would be recorded and asked about again every 20 ms. The same dialog object shown
      // twice in a row therefore counts once.
      if (dialog == nullptr || dialog == last_) return;
      last_ = dialog;
      QStringList texts;
      for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
      }
      // Recorded before the answer is asked for, so dialogs left to the window are listed too. Two
      // labels "a" and "b" in a PSDialog give "PSDialog: a | b".
      seen << QString::fromLatin1(dialog->metaObject()->className()) + ": " + texts.join(" | ");
      const int result = answer_(dialog);
      // Rejected is 0 and Accepted is 1, so both pass this test and close the dialog with that
      // result.
      if (result >= 0) dialog->done(result);
    });
    timer_.start();
  }
  // Accepts message boxes of the window and rejects the start screen: the usual way out.
  static int acceptWarningsRejectStart(QDialog* dialog) {
    // Compares the class name as text, so this header need not include the dialog's own. It gives
    // no negative result, so no dialog is left waiting.
    return QString::fromLatin1(dialog->metaObject()->className()) == "PSDialog" ? QDialog::Rejected
                                                                                : QDialog::Accepted;
  }
  // Takes the text before the first colon, so colons inside the label texts do no harm.
  QStringList classes() const {
    QStringList out;
    for (const QString& s : seen) out << s.section(':', 0, 0);
    return out;
  }
  QStringList seen;

 private:
  std::function<int(QDialog*)> answer_;
  // A QPointer rather than a plain pointer: it clears itself when the dialog is deleted, so a new
  // dialog at the same address is not taken for the old one.
  QPointer<QDialog> last_;
  QTimer timer_;
};
