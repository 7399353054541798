// From the start screen to the editor, on a real display with the real engine: a local picture
// chosen on the start screen opens the maximised main window with the picture on its canvas, the
// start screen stops talking to the service, and closing the window ends with 0.
#include <QApplication>
#include <QScreen>
#include <QtTest>

#include "EditorHandover.h"
#include "MainWindow.h"
#include "NetworkState.h"
#include "PSDialog.h"
#include "SharedData.h"
#include "StartDialogsSupport.h"

using namespace start_test;

namespace {

template <typename T>
T* topLevel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w)) return t;
  }
  return nullptr;
}

}  // namespace

class StartupHandoverTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QDir::setCurrent(appDir());
    setMachineOnlineProbe([] { return true; });
  }
  void cleanupTestCase() {
    removeProgramFiles();
    setMachineOnlineProbe({});
  }

  void aLocalPictureOpensTheEditorAndTheStartScreenFallsSilent() {
    const std::string photo = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
    if (photo.empty()) QSKIP("shared test data missing: testdata/faces/astronaut.png");
    const QString photoPath = QString::fromStdString(photo);
    const QImage expected(photoPath);
    QVERIFY(!expected.isNull());

    removeProgramFiles();
    AccountFake fake(
        "{\"getQrcode\": [{\"status\": 200, \"json\": {\"code\": \"https://p.example/u?id=Q1\"}}],"
        " \"download_image\": [{\"status\": 201, \"json\": {\"code\": \"wait\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();

    int requestsAtHandover = -1;
    bool startTimersStopped = false;
    bool windowMaximised = false;
    QSize shownSize;
    int requestsLater = -1;
    QString shot;

    // Once the QR code and one poll have reached the service, the user picks the local picture.
    QTimer pickWhenPolled;
    pickWhenPolled.setInterval(100);
    QObject::connect(&pickWhenPolled, &QTimer::timeout, [&] {
      PSDialog* start = topLevel<PSDialog>();
      if (start == nullptr || fake.requests("download_image").isEmpty()) return;
      pickWhenPolled.stop();
      start->useLocalPicture(photoPath);
      startTimersStopped = !start->pictureTimerActive() && !start->qrcodeTimerActive();
    });
    pickWhenPolled.start();

    // When the editor is up, two poll periods pass; the service must hear nothing more.
    QTimer checkWhenShown;
    checkWhenShown.setInterval(100);
    QObject::connect(&checkWhenShown, &QTimer::timeout, [&] {
      MainWindow* w = topLevel<MainWindow>();
      if (w == nullptr || !w->isVisible()) return;
      checkWhenShown.stop();
      requestsAtHandover = fake.requests().size();
      QTimer::singleShot(9000, w, [&, w] {
        windowMaximised = w->isMaximized() && w->isVisible();
        auto* canvas = w->findChild<GraphicCanvas*>("wCanvas");
        shownSize = canvas->workImage().size();
        requestsLater = fake.requests().size();
        const QString folder = QStringLiteral(PELMAR_SHOT_DIR);
        QDir().mkpath(folder);
        shot = folder + "/editor_after_start_screen.png";
        w->screen()->grabWindow(0).save(shot);
        w->close();
      });
    });
    checkWhenShown.start();

    const int result = runStartScreenThenEditor();
    QCOMPARE(result, 0);
    QVERIFY(startTimersStopped);
    QVERIFY(windowMaximised);
    QCOMPARE(shownSize, expected.size());
    QVERIFY(requestsAtHandover >= 2);  // the QR code and at least one poll
    QCOMPARE(requestsLater, requestsAtHandover);
    QVERIFY(QFile::exists(shot));
    qInfo("screenshot: %s", qPrintable(shot));
  }
};

QTEST_MAIN(StartupHandoverTest)
#include "StartupHandoverTest.moc"
