// From the start screen to the editor, on a real display with the real engine: a local picture
// chosen on the start screen opens the maximised main window with the picture on its canvas, the
// start screen stops talking to the service, and closing the window ends with 0.
#include <QApplication>
#include <QScreen>
#include <QtTest>

#include "EditorHandover.h"
#include "MainWindow.h"
#include "MainWindowProbe.h"
#include "ModelFixture.h"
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
  bool modelsReady_ = false;
  QString whyNoModels_;

 private slots:
  void initTestCase() {
    QDir::setCurrent(appDir());
    setMachineOnlineProbe([] { return true; });
    // The window loads "models" from its working folder, as PelMar does beside itself.
    std::string why;
    QDir().mkpath(appDir() + "/models");
    modelsReady_ = QFileInfo::exists(appDir() + "/models/scrfd") ||
                   pelmar::test::makeSharedModelsFolder((appDir() + "/models").toStdString(), &why);
    whyNoModels_ = QString::fromStdString(why);
  }
  void cleanupTestCase() {
    removeProgramFiles();
    setMachineOnlineProbe({});
  }

  void aLocalPictureOpensTheEditorAndTheStartScreenFallsSilent() {
    const std::string photo = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
    if (photo.empty()) QSKIP("shared test data missing: testdata/faces/astronaut.png");
    if (!modelsReady_) QSKIP(qPrintable("no model folder: " + whyNoModels_));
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
    int faceDirection = 0;
    bool defaultCardOpen = false;
    QList<int> stepKeys;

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

    // When the editor is up, two poll periods pass; the service must hear nothing more from the
    // start screen (the editor's own front upload of the picture may go out meanwhile).
    auto startScreenRequests = [&] {
      return fake.requests("getQrcode").size() + fake.requests("download_image").size();
    };
    QTimer checkWhenShown;
    checkWhenShown.setInterval(100);
    QObject::connect(&checkWhenShown, &QTimer::timeout, [&] {
      MainWindow* w = topLevel<MainWindow>();
      if (w == nullptr || !w->isVisible()) return;
      checkWhenShown.stop();
      requestsAtHandover = startScreenRequests();
      QTimer::singleShot(9000, w, [&, w] {
        windowMaximised = w->isMaximized() && w->isVisible();
        auto* canvas = w->findChild<GraphicCanvas*>("wCanvas");
        shownSize = canvas->workImage().size();
        requestsLater = startScreenRequests();
        MainWindowProbe probe(*w);
        faceDirection = probe.faceDirection();
        defaultCardOpen = probe.ui().BtnCard_lianxing->isChecked();
        stepKeys = probe.historyKeys();
        const QString folder = QStringLiteral(PELMAR_SHOT_DIR);
        QDir().mkpath(folder);
        shot = folder + "/editor_after_start_screen.png";
        w->screen()->grabWindow(0).save(shot);
        w->close();
      });
    });
    checkWhenShown.start();

    // A set-up that stops at a message would wait for ever: the test gives up instead.
    QString stuckAt;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      stuckAt = modal ? QString::fromLatin1(modal->metaObject()->className()) : "no dialog";
      QCoreApplication::exit(1);
    });
    watchdog.start(180000);

    const int result = runStartScreenThenEditor();
    QVERIFY2(stuckAt.isEmpty(), qPrintable("stuck at " + stuckAt));
    QCOMPARE(result, 0);
    QVERIFY(startTimersStopped);
    QVERIFY(windowMaximised);
    QCOMPARE(shownSize, expected.size());
    QVERIFY(requestsAtHandover >= 2);  // the QR code and at least one poll
    QCOMPARE(requestsLater, requestsAtHandover);
    QVERIFY(QFile::exists(shot));
    QCOMPARE(faceDirection, 1);
    QVERIFY(defaultCardOpen);
    QCOMPARE(stepKeys, QList<int>{0});
    qInfo("screenshot: %s", qPrintable(shot));
  }
};

QTEST_MAIN(StartupHandoverTest)
#include "StartupHandoverTest.moc"
