// The frameless windows on a real X display, first without a compositing manager (plain Xvfb),
// then with xcompmgr running. Without one a translucent window's clear pixels show black, so the
// windows turn opaque and are cut to their square panels; with one they stay translucent. The
// screen as shown (the root window, composited or not) is saved to PELMAR_TEST_SHOTS_DIR.
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QX11Info>
#include <QtTest>
#include <functional>
#include <memory>

#include "DialogAnswers.h"
#include "FramelessDialog.h"
#include "GeneralSettingDialog.h"
#include "NetworkState.h"
#include "PSDialog.h"
#include "SettingDialog.h"
#include "StartDialogsSupport.h"
#include "WarnDialog.h"
#include "WidgetTestSupport.h"

using namespace start_test;
using pelmar::test::quietUpdateCheck;

namespace {

struct Shown {
  std::unique_ptr<QWidget> window;
  QWidget* panel;
};

// The windows looked at: the start screen, the settings, a warning and the account menu.
Shown build(const QString& which) {
  if (which == "start") {
    auto* d = new PSDialog;
    return {std::unique_ptr<QWidget>(d), d->findChild<QWidget*>("widget_")};
  }
  if (which == "settings") {
    auto* d = new GeneralSettingDialog;
    return {std::unique_ptr<QWidget>(d), d->findChild<QWidget*>("widget")};
  }
  if (which == "warning") {
    auto* d = new WarnDialog(1, nullptr);
    return {std::unique_ptr<QWidget>(d), d->findChild<QWidget*>("widget")};
  }
  auto* menu = new SettingDialog(nullptr);
  menu->setLoginText(SettingDialog::tr("立即登录"));
  return {std::unique_ptr<QWidget>(menu), menu->findChild<QWidget*>("widget")};
}

// What the screen shows around and inside the window.
QImage screenAround(QWidget* window, int margin) {
  const QRect area = window->frameGeometry().adjusted(-margin, -margin, margin, margin);
  return window->screen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class CompositorShotsTest : public QObject {
  Q_OBJECT
  QProcess compositor_;

  void showAll(bool composited) {
    for (const QString which : {"start", "settings", "warning", "menu"}) {
      Shown s = build(which);
      QVERIFY2(s.panel, qPrintable(which));
      QWidget* window = s.window.get();
      window->move(120, 90);
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      QTest::qWait(400);  // the compositor's next frame
      const QImage shot = screenAround(window, 10);
      const QString name = which + (composited ? "_composited" : "_plain");
      QVERIFY(saveTestShot(shot, name));
      // The panel's own top-left pixel, on screen.
      const QPoint corner = s.panel->mapTo(window, QPoint(0, 0)) + window->geometry().topLeft() -
                            window->frameGeometry().topLeft() + QPoint(10, 10);
      const QColor atCorner = shot.pixelColor(corner);
      if (composited) {
        QVERIFY2(window->testAttribute(Qt::WA_TranslucentBackground), qPrintable(which));
        QVERIFY2(window->mask().isEmpty(), qPrintable(which));
      } else {
        // Square corners in the panel's own colours: neither black nor the window's background.
        QVERIFY2(
            qGray(atCorner.rgb()) > 150 && atCorner != window->palette().color(QPalette::Window),
            qPrintable(which + " corner " + atCorner.name()));
        const QPoint inside = corner + QPoint(s.panel->width() / 2, 6);
        QVERIFY2(qGray(shot.pixel(inside)) > 150, qPrintable(which + " inside"));
        QVERIFY2(!window->testAttribute(Qt::WA_TranslucentBackground), qPrintable(which));
        QCOMPARE(window->mask().boundingRect(),
                 QRect(s.panel->mapTo(window, QPoint(0, 0)), s.panel->size()));
      }
      window->close();
      QTest::qWait(200);  // the desktop beneath is drawn again before the next window
    }
  }

  static bool saveTestShot(const QImage& image, const QString& name) {
#ifdef PELMAR_TEST_SHOTS_DIR
    QDir().mkpath(PELMAR_TEST_SHOTS_DIR);
    return image.save(QStringLiteral(PELMAR_TEST_SHOTS_DIR "/") + name + ".png");
#else
    return saveShot(image, name);
#endif
  }

 private slots:
  void initTestCase() {
    quietUpdateCheck();
    substituteCjkFonts();
    setMachineOnlineProbe([] { return false; });
    removeProgramFiles();
    if (!QX11Info::isPlatformX11()) QSKIP("needs an X display (xvfb-run)");
  }
  void cleanupTestCase() {
    setMachineOnlineProbe({});
    removeProgramFiles();
    if (compositor_.state() != QProcess::NotRunning) {
      compositor_.terminate();
      compositor_.waitForFinished(3000);
    }
  }

  void withoutCompositor() {
    QVERIFY2(!screenCompositesWindows(), "a compositing manager holds the test display");
    showAll(false);
  }

  void withCompositor() {
    const QString xcompmgr = QStandardPaths::findExecutable("xcompmgr");
    if (xcompmgr.isEmpty()) QSKIP("xcompmgr is not installed (tools/install-deps.sh)");
    compositor_.start(xcompmgr, QStringList());
    QVERIFY(compositor_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(screenCompositesWindows(), 10000);
    showAll(true);
    compositor_.terminate();
    QVERIFY(compositor_.waitForFinished(5000));
  }
};

QTEST_MAIN(CompositorShotsTest)
#include "CompositorShotsTest.moc"
