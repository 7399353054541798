// The window object: what its construction builds, and a teardown that keeps the comparison
// picture, cleans the work folder and ends every background task before the members go.
#include <QButtonGroup>
#include <QEventLoop>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScroller>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>
#include <atomic>
#include <memory>

#include "EngineDouble.h"
#include "LogCapture.h"
#include "MainWindowProbe.h"
#include "doubleEyeLidThread.h"

using pelmar::test::LogCapture;

namespace {

// A front upload as the real task runs it: its wait loop is published under the lock, and it
// ends only when that loop is told to (or after a long time, which fails the test).
QFuture<void> startBlockingUpload(MainWindowProbe& probe, std::atomic<bool>& ended,
                                  std::atomic<bool>& started) {
  // The task holds references, so whatever it touches must outlive it. It uses probe only before
  // it sets started; a caller that waits for started may then let the probe go, but ended is
  // written at the very end and has to live until the task has finished.
  return QtConcurrent::run([&probe, &ended, &started] {
    QEventLoop loop;
    {
      // The lock covers the publishing alone. Held across exec(), it would block whoever takes the
      // same mutex to reach the loop for as long as the loop runs.
      std::lock_guard<std::mutex> lock(probe.uploadMutex());
      probe.uploadLoop() = &loop;
    }
    // The exit code tells the two ends apart: quit() gives 0 and so ended = true, while this timer
    // gives 1 and leaves ended false.
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
    // Set after the loop is published, so a test that has seen started knows that uploadLoop() is
    // filled.
    started = true;
    const int how = loop.exec();
    QThread::msleep(200);  // a slow end: the teardown must still wait for it
    ended = how == 0;
  });
}

// An eyelid worker that waits in its own event loop until it is told to end.
class WaitingWorker : public doubleEyeLidThread {
 public:
  // The flag is kept by reference and written from the worker's thread, so it must be declared
  // outside the scope in which the window dies.
  explicit WaitingWorker(std::atomic<bool>& stopped)
      : doubleEyeLidThread(QString()), stopped_(stopped) {}
  // Recorded in a static because the object itself is gone when the test asks. The static is
  // shared by all instances, so a test sets it to false before making a worker.
  ~WaitingWorker() override { destroyed = true; }
  static inline std::atomic<bool> destroyed{false};

 protected:
  // m_stop is read after exec() has returned: stopped_ becomes true only if the stop flag was
  // raised as well, and a bare quit() leaves it false.
  void run() override {
    exec();
    stopped_ = m_stop.load();
  }

 private:
  std::atomic<bool>& stopped_;
};

}  // namespace

class MainWindowCoreTest : public QObject {
  Q_OBJECT

 private slots:
  // The engine double keeps its script and its recorded calls globally; without this reset a
  // failed initModels or an old call count would leak into the next test.
  void init() { engine_double::reset(); }

  void constructionBuildsTheWindowEvenWithoutModels() {
    WindowFolders folders;
    // Has to come before the window is made, since the constructor is what loads the models.
    engine_double::script().initModels = false;
    LogCapture log;
    MainWindow w;
    MainWindowProbe probe(w);
    auto& ui = probe.ui();

    QVERIFY(log.hasExact(google::GLOG_ERROR, "modelpath [models] "));
    QCOMPARE(engine_double::last("initModels").text, std::string("models"));
    QCOMPARE(engine_double::count("FaceBeautyProcess"), 1);

    QCOMPARE(w.windowTitle(), QStringLiteral("珀玛"));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(w.testAttribute(Qt::WA_AcceptTouchEvents));
    QVERIFY(w.isMaximized());
    QVERIFY(w.isVisible());

    // isHidden() asks for an explicit hide. A card on a page that is not showing would also fail
    // isVisible(), so that could not tell the two apart.
    for (QWidget* card : {ui.wTCCard0_32, ui.wTCCard0_19, ui.wTCCard0_21, ui.wTCCard0_34}) {
      QVERIFY2(card->isHidden(), qPrintable(card->objectName()));
    }
    QVERIFY(!ui.wTCCard0_2->isHidden());

    const struct {
      QLabel* label;
      QWidget* parent;
      const char* text;
    } captions[] = {{probe.captionOrigin(), ui.wCanvas_2, "原图"},
                    {probe.captionEdited(), ui.wCanvas_3, "修改后"}};
    for (const auto& c : captions) {
      QCOMPARE(c.label->parentWidget(), c.parent);
      QCOMPARE(c.label->text(), QString::fromUtf8(c.text));
      QCOMPARE(c.label->size(), QSize(75, 32));
      QCOMPARE(c.label->minimumSize(), QSize(75, 32));
      QCOMPARE(c.label->maximumSize(), QSize(75, 32));
      QCOMPARE(c.label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    }

    QWidget* overlay = probe.overlay();
    QCOMPARE(overlay->parentWidget(), ui.frame);
    QCOMPARE(overlay->styleSheet(), QStringLiteral("background-color:rgba(0, 0, 0,30%);"));
    QVERIFY(overlay->isHidden());
    QCOMPARE(overlay->pos(), QPoint(0, 0));

    QGraphicsDropShadowEffect* shadow = probe.frameShadow();
    QCOMPARE(ui.frame->graphicsEffect(), shadow);
    QCOMPARE(shadow->color(), QColor(80, 80, 80, 255));
    QCOMPARE(shadow->blurRadius(), 20.0);
    QCOMPARE(shadow->offset(), QPointF(0, 0));

    // Every card frame but the one that holds no card has its own soft shadow.
    int shadows = 0;
    // The anchored pattern takes the outer wTCCard0_N frames and leaves out the wTCCard1_N bodies
    // inside them. The count below catches a pattern that matches too little, which the loop alone
    // would pass.
    for (QWidget* frame : w.findChildren<QWidget*>(QRegularExpression("^wTCCard0_\\d+$"))) {
      auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(frame->graphicsEffect());
      if (frame->objectName() == "wTCCard0_31") {
        QVERIFY(effect == nullptr);
        continue;
      }
      QVERIFY2(effect != nullptr, qPrintable(frame->objectName()));
      QCOMPARE(effect->blurRadius(), 8.0);
      QCOMPARE(effect->color(), QColor(0, 0, 0, 26));
      ++shadows;
    }
    QCOMPARE(shadows, 43);

    QVERIFY(w.testAttribute(Qt::WA_MouseTracking));
    // Qt does not hand mouse tracking down to child widgets, so it has to be set, and is checked,
    // on every one of them.
    for (QWidget* child : w.findChildren<QWidget*>()) {
      QVERIFY2(child->testAttribute(Qt::WA_MouseTracking), qPrintable(child->objectName()));
    }
    QCOMPARE(ui.textBrowser->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(ui.textBrowser->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(QScroller::hasScroller(ui.scrollArea_4));
    QVERIFY(!QScroller::hasScroller(ui.scrollArea_5));
    QVERIFY(probe.faceDirection() == 0);
  }

  // The canvas's zoom reports are what restoreCanvasView puts back.
  void canvasZoomReportsAreKept() {
    WindowFolders folders;
    MainWindow w;
    MainWindowProbe probe(w);
    emit probe.ui().wCanvas->signalScaleChanged(QPoint(12, -3), 1.44f);
    QCOMPARE(probe.canvasScale(), 1.44f);
    QCOMPARE(probe.canvasScroll(), QPoint(12, -3));
  }

  // The temporary window in the inner braces is built and destroyed at once, so the checks after
  // it see the folder as the destructor left it. On a first exit timeCache.png becomes
  // timeCache.time; when a timeCache.time exists, its "old" bytes stay and the png still goes.
  void teardownKeepsTheComparisonPictureAndCleansTheWorkFolder() {
    const struct {
      const char* name;
      bool oldTimeFile;
    } cases[] = {{"first exit", false}, {"timeCache.time already there", true}};
    for (const auto& c : cases) {
      WindowFolders folders;
      QVERIFY(writeFileBytes(folders.download("timeCache.png"), "new comparison"));
      if (c.oldTimeFile) QVERIFY(writeFileBytes(folders.download("timeCache.time"), "old"));
      for (const char* name :
           {"origin.jpg", "origin.png", "mask.png", "DeyeUse.png", "phone_1.jpg"}) {
        QVERIFY(writeFileBytes(folders.download(name), name));
      }
      QDir(folders.downloadFolder()).mkdir("sub");
      LogCapture log;
      { MainWindow w; }
      QVERIFY2(!QFile::exists(folders.download("timeCache.png")), c.name);
      QCOMPARE(readFileBytes(folders.download("timeCache.time")),
               QByteArray(c.oldTimeFile ? "old" : "new comparison"));
      QVERIFY(!log.contains(google::GLOG_ERROR, "rename remove old failed!"));
      QStringList left =
          QDir(folders.downloadFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
      left.sort();
      QCOMPARE(left, (QStringList{"origin.jpg", "origin.png", "sub", "timeCache.time"}));
    }
  }

  // No timeCache.png is written here, which is what brings the rename error. The flags stand
  // outside the window's scope because the upload sets ended while the window is being destroyed.
  void teardownWithoutAPictureLogsTheMissingComparisonAndWaitsForTheUpload() {
    WindowFolders folders;
    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    LogCapture log;
    {
      MainWindow w;
      MainWindowProbe probe(w);
      // Added to the window's own task list, which is how the teardown knows of it. The wait for
      // started keeps the teardown from beginning before there is a loop to end.
      probe.frontTasks().addFuture(startBlockingUpload(probe, ended, started));
      QTRY_VERIFY(started.load());
    }
    QVERIFY(ended.load());
    QVERIFY(log.hasExact(google::GLOG_ERROR, "rename remove old failed!"));
    QCOMPARE(engine_double::count("~FaceBeautyProcess"), 1);
  }

  void teardownStopsAndDeletesTheEyelidWorker() {
    WindowFolders folders;
    std::atomic<bool> stoppedByFlag{false};
    WaitingWorker::destroyed = false;
    QPointer<doubleEyeLidThread> watch;
    {
      MainWindow w;
      MainWindowProbe probe(w);
      auto* worker = new WaitingWorker(stoppedByFlag);
      // The window takes the worker over: the test does not delete it, and both the static flag
      // and the emptied QPointer must show that the teardown did.
      probe.eyelidWorker() = worker;
      watch = worker;
      worker->start();
      QTRY_VERIFY(worker->isRunning());
    }
    QVERIFY(WaitingWorker::destroyed.load());
    QVERIFY(watch.isNull());
    QVERIFY(stoppedByFlag.load());
  }

  // Leaving PelMar from inside the window (a start screen left without a picture) stops the
  // background work and cleans the work folder before the process ends.
  void shutdownAndExitStopsTheWorkFirst() {
    WindowFolders folders;
    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    QVERIFY(writeFileBytes(folders.download("mask.png"), "mask"));
    QVERIFY(writeFileBytes(folders.download("origin.jpg"), "origin"));
    bool endedAtExit = false;
    bool maskGoneAtExit = false;
    MainWindow w;
    MainWindowProbe probe(w);
    // The hook stands in for the end of the process, so shutdownAndExit returns here. The state is
    // copied inside the hook, because checks made after the return could not tell whether the work
    // stopped before or after the exit call.
    window_seams::setExitHook([&](int code) {
      folders.exits.push_back(code);
      endedAtExit = ended.load();
      maskGoneAtExit = !QFile::exists(folders.download("mask.png"));
    });
    probe.frontTasks().addFuture(startBlockingUpload(probe, ended, started));
    QTRY_VERIFY(started.load());
    probe.shutdownAndExit(0);
    QCOMPARE(folders.exits, std::vector<int>{0});
    QVERIFY(endedAtExit);
    QVERIFY(maskGoneAtExit);
    QVERIFY(QFile::exists(folders.download("origin.jpg")));
    QVERIFY(probe.uploadStop().load());
  }
};

QTEST_MAIN(MainWindowCoreTest)
#include "MainWindowCoreTest.moc"
