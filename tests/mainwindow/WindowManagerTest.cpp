// The window under a real window manager (openbox on the virtual display), where maximising
// and restoring answer later than the calls that ask for them: the astronaut, opened as PelMar
// opens its first picture, fills the maximised canvas, and again after a restore and a second
// maximise; zoom and hold-to-compare leave nothing of an earlier view on screen at a fractional
// scale; the comparison captions stand at the canvases' corner once the layout has settled.
// Screenshots of the screen itself, as the window manager shows it.
#include <opencv2/imgproc.hpp>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include "MainWindowProbe.h"
#include "NetworkState.h"
#include "RealEngineSupport.h"

namespace {

// Waits until `w` has kept its size for 600 ms: the window manager's answers have arrived.
bool settled(QWidget* w) {
  QSize last(-1, -1);
  int still = 0;
  for (int i = 0; i < 200; ++i) {
    QTest::qWait(50);
    if (w->size() == last) {
      if (++still >= 12) return true;
    } else {
      still = 0;
      last = w->size();
    }
  }
  return false;
}

// How much of the canvas's shorter side the shown picture covers (1.0: all of it).
double shorterSideFill(GraphicCanvas* canvas, QString* detail) {
  const QSize picture = canvas->workImage().size();
  const QRect shown = canvas->mapFromScene(QRectF(QPointF(0, 0), picture)).boundingRect();
  const bool wide = canvas->width() >= canvas->height();
  const int shorter = wide ? canvas->height() : canvas->width();
  const int covered = wide ? shown.height() : shown.width();
  *detail = QString("picture %1x%2 shown %3x%4 on a %5x%6 canvas")
                .arg(picture.width())
                .arg(picture.height())
                .arg(shown.width())
                .arg(shown.height())
                .arg(canvas->width())
                .arg(canvas->height());
  return shorter > 0 ? double(covered) / shorter : 0.0;
}

}  // namespace

class WindowManagerTest : public QObject {
  Q_OBJECT
  QString skip_;
  QString photo_;
  QTemporaryDir work_;
  QTemporaryDir home_;
  QProcess manager_;
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;
  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  static QString shotFolder() {
    const QString folder = QStringLiteral(PELMAR_SHOT_DIR);
    QDir().mkpath(folder);
    return folder;
  }
  // The screen as the window manager shows it, not a fresh paint of the window.
  static QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
  }
  void expectFitted(const char* when) {
    QVERIFY2(settled(window_.get()), when);
    QString detail;
    const double fill = shorterSideFill(probe().ui().wCanvas, &detail);
    qInfo("%s: %s, %.3f of the shorter side", when, qPrintable(detail), fill);
    QVERIFY2(qAbs(fill - 1.0) <= 0.02, qPrintable(QString("%1: %2").arg(when, detail)));
  }
  // True once the manager has announced itself on the root window.
  static bool managerRunning() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
    if (!xprop.waitForFinished(5000)) return false;
    return xprop.readAllStandardOutput().contains("window id");
  }

 private slots:
  void initTestCase() {
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      skip_ = "needs an X display (run under xvfb-run)";
      return;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
      skip_ = "openbox or xprop is not installed (tools/install-deps.sh installs both)";
      return;
    }
    skip_ = real_engine::prepare(work_, &photo_);
    if (!skip_.isEmpty()) return;
    manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager_.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY(manager_.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(managerRunning(), 10000);
    setMachineOnlineProbe([] { return false; });
    folders_ = std::make_unique<WindowFolders>();
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    setMachineOnlineProbe({});
    if (manager_.state() != QProcess::NotRunning) {
      manager_.terminate();
      if (!manager_.waitForFinished(5000)) manager_.kill();
    }
  }

  // As PelMar starts: the window is built and the picture opened at once, before the manager
  // has maximised the window. The picture fills the canvas once the window is maximised, after
  // a restore, and after the second maximise.
  void theAstronautStaysFittedThroughMaximiseAndRestore() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    window_ = std::make_unique<MainWindow>();
    auto p = probe();
    p.openImage(photo_);
    QCOMPARE(p.faceDirection(), 1);
    // The start's full screen, minimise, maximise reach the manager late and in turn; it may
    // leave the window iconified, from where the user brings it back (the task bar).
    QTest::qWait(1500);
    if (window_->isMinimized()) {
      qInfo("the window manager left the window iconified after the start");
      window_->showMaximized();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(
        window_->windowHandle() && window_->windowHandle()->isExposed(),
        qPrintable(QString("window state %1").arg(int(window_->windowState()))), 20000);
    QTRY_VERIFY(window_->isMaximized());
    expectFitted("opened in the maximised window");
    QTest::qWait(300);
    QVERIFY(screen().save(shotFolder() + "/wm_maximised.png"));

    QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QTRY_VERIFY(!window_->isMaximized());
    expectFitted("restored");
    QTest::qWait(300);
    QVERIFY(screen().save(shotFolder() + "/wm_restored.png"));

    QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QTRY_VERIFY(window_->isMaximized());
    expectFitted("maximised again");
    QTest::qWait(300);
    QVERIFY(screen().save(shotFolder() + "/wm_maximised_again.png"));
  }

  // Zoomed in, hold-to-compare, release, zoomed out: what the screen shows is what a full
  // repaint shows. Under a fractional scale the view's top row straddles a device pixel row it
  // shares with the area above it, where a line of the compare view once stayed.
  void aViewChangeLeavesNothingOfTheLastViewOnScreen() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    QVERIFY(window_ != nullptr);
    QVERIFY2(qRound(window_->devicePixelRatioF() * 1000) % 1000 != 0,
             qPrintable(QString("scale %1").arg(window_->devicePixelRatioF())));
    auto p = probe();
    QTRY_VERIFY(window_->isMaximized());
    // The picture opened afresh, as the user starts.
    p.openImage(photo_);
    QVERIFY(settled(window_.get()));
    QCOMPARE(p.ui().stackedWidget_compare->currentIndex(), 0);
    GraphicCanvas* canvas = p.ui().wCanvas;
    // An edit that differs from the held picture in every pixel, shown as an edit is.
    cv::Mat edited;
    cv::bitwise_not(p.originMat(), edited);
    p.workImage() = edited;
    canvas->setWorkImage(MainWindow::matToImage(edited));
    QWidget* view = canvas->viewport();
    const double dpr = window_->devicePixelRatioF();
    // The canvas on the screen, in device pixels, with two pixels around it.
    const QPoint corner = canvas->mapToGlobal(QPoint(0, 0));
    const QRect area = QRect(QPoint(int(corner.x() * dpr), int(corner.y() * dpr)),
                             QPoint(int((corner.x() + canvas->width()) * dpr),
                                    int((corner.y() + canvas->height()) * dpr)))
                           .adjusted(-2, -2, 2, 2);
    auto wheel = [&](QPoint at, int delta) {
      QWheelEvent event(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &event);
      QTest::qWait(100);
    };
    auto repaintAll = [&] {
      for (QWidget* w : window_->findChildren<QWidget*>()) w->update();
      window_->update();
      QTest::qWait(300);
    };
    // What the screen shows against what it shows after a full repaint, on and around the canvas.
    int failures = 0;
    auto expectNothingStale = [&](const QString& when) {
      const QImage shown = screen();
      repaintAll();
      const QImage fresh = screen();
      int stale = 0;
      QRect where;
      for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
          if (shown.pixel(x, y) != fresh.pixel(x, y)) {
            ++stale;
            where |= QRect(x, y, 1, 1);
          }
        }
      }
      if (stale == 0) return;
      ++failures;
      const QString name = "stale_" + QString(when).replace(QRegularExpression("[^a-z0-9]+"), "_");
      qWarning("%s: %d pixels of an earlier view at %d,%d %dx%d (%s.png)", qPrintable(when), stale,
               where.x(), where.y(), where.width(), where.height(), qPrintable(name));
      shown.copy(where.adjusted(-40, -40, 40, 40)).save(shotFolder() + "/" + name + ".png");
    };
    // Once looked at only at the end, once also while the button is held and after its release
    // (a full repaint in between would hide what the first pass looks for).
    for (bool alsoWhileHeld : {false, true}) {
      for (int steps : {1, 2}) {
        for (double fx : {0.2, 0.5, 0.8}) {
          for (double fy : {0.2, 0.5, 0.8}) {
            const QPoint at(int(view->width() * fx), int(view->height() * fy));
            const QString when = QString("%1 wheel steps at %2,%3%4")
                                     .arg(steps)
                                     .arg(at.x())
                                     .arg(at.y())
                                     .arg(alsoWhileHeld ? " looked at while held" : "");
            for (int i = 0; i < steps; ++i) wheel(at, 120);
            QTest::qWait(200);
            QTest::mousePress(p.ui().Btn_compare, Qt::LeftButton);
            QTest::qWait(300);
            if (alsoWhileHeld) expectNothingStale(when + ", held");
            QTest::mouseRelease(p.ui().Btn_compare, Qt::LeftButton);
            QTest::qWait(300);
            if (alsoWhileHeld) expectNothingStale(when + ", released");
            for (int i = 0; i < steps; ++i) wheel(at, -120);
            QTest::qWait(300);
            expectNothingStale(when + ", zoomed out");
          }
        }
      }
    }
    QVERIFY(screen().save(shotFolder() + "/wm_after_compare_zoom.png"));
    QCOMPARE(failures, 0);
  }

  // The comparison relayouts the window through two state changes, which the manager carries
  // out afterwards: the captions end at the corner of the canvases as finally laid out.
  void theComparisonCaptionsFollowTheLayout() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    QVERIFY(window_ != nullptr);
    auto p = probe();
    QTRY_VERIFY(window_->isMaximized());
    const cv::Mat photo = p.originMat();
    cv::Mat silhouette(photo.size(), CV_8UC3, cv::Scalar(255, 255, 255));
    cv::ellipse(silhouette, cv::Point(photo.cols / 2, photo.rows / 2),
                cv::Size(photo.cols / 3, photo.rows / 2), 0, 0, 360, cv::Scalar(0, 0, 0), -1);
    cv::Mat both;
    cv::hconcat(photo, silhouette, both);
    QVERIFY(MainWindow::matToImage(both).save(folders_->download("timeCache.png")));
    p.ui().Btn_compare2->setEnabled(true);
    p.ui().Btn_compare2->click();
    QCOMPARE(p.ui().stackedWidget_compare->currentIndex(), 1);
    QVERIFY(settled(window_.get()));
    QTRY_VERIFY(window_->isMaximized());
    QVERIFY(settled(p.ui().wCanvas_2));
    const QSize left = p.ui().wCanvas_2->size();
    QCOMPARE(p.captionOrigin()->pos(), QPoint(left.width() - 80, left.height() - 40));
    QCOMPARE(p.captionEdited()->pos(), QPoint(left.width() - 85, left.height() - 40));
    QTest::qWait(300);
    QVERIFY(screen().save(shotFolder() + "/wm_comparison.png"));
    QTest::mouseClick(p.ui().Btn_compare2_f, Qt::LeftButton);
    QCOMPARE(p.ui().stackedWidget_compare->currentIndex(), 0);
    QVERIFY(settled(window_.get()));
  }
};

// As PelMar on a screen of 100 dots per inch: a fractional scale.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "1.0416667");
  QApplication app(argc, argv);
  WindowManagerTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "WindowManagerTest.moc"
