// The astronaut opened online with the real engine and models against the account fake: the
// comparison button stays off while the front upload waits and comes on with the fake's reply.
// Screenshots of both states.
#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "MainWindowProbe.h"
#include "NetworkState.h"
#include "RealEngineSupport.h"
#include "StartDialogsSupport.h"

// Follows one front upload through the window, from the opened photo to the enabled comparison
// button, with a local fake in place of the web service. The fake holds its reply until a gate
// file exists, so the test decides when the waiting state ends. The fake, its service.ini and the
// id must be in place before the photo is opened, since opening it starts the upload.
class WindowUploadsRealTest : public QObject {
  Q_OBJECT
  QString skip_;
  QString photo_;
  QTemporaryDir work_;
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  void shot(MainWindow& w, const QString& name) {
    QVERIFY(real_engine::shot(w, QStringLiteral(PELMAR_SHOT_DIR), name));
  }

 private slots:
  void initTestCase() {
    skip_ = real_engine::prepare(work_, &photo_);
    if (!skip_.isEmpty()) return;
    start_test::removeProgramFiles();
    // The opposite of the sliders' test: the window must take the machine for online, or no upload
    // would start.
    setMachineOnlineProbe([] { return true; });
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    setMachineOnlineProbe({});
    start_test::removeProgramFiles();
  }

  void theComparisonComesWithTheReply() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    // The service's comparison: the photo beside its mirror image.
    const QImage astronaut(photo_);
    // Twice the photo's width at the same height: a 512 x 512 photo gives 1024 x 512, the size
    // checked on the stored file at the end.
    QImage comparison(astronaut.width() * 2, astronaut.height(), QImage::Format_RGB32);
    {
      QPainter painter(&comparison);
      painter.drawImage(0, 0, astronaut);
      painter.drawImage(astronaut.width(), 0, astronaut.mirrored(true, false));
    }
    const QString body = work_.filePath("comparison.png");
    QVERIFY(comparison.save(body));
    // The reply waits for the test's gate, so the window is seen waiting however slow it runs.
    const QString gate = work_.filePath("reply.gate");
    QJsonObject script{
        {"POST /upload_image",
         QJsonArray{QJsonObject{{"status", 200}, {"body_file", body}, {"hold_until", gate}}}}};
    start_test::AccountFake fake(QJsonDocument(script).toJson());
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();

    MainWindow& w = *window_;
    MainWindowProbe p(w);
    // An upload without an id sends nothing, so the id is set before the picture is opened.
    p.setQrcodeID("Q9");
    p.openImage(photo_);
    QVERIFY(folders_->exits.empty());
    QCOMPARE(p.faceDirection(), 1);
    QVERIFY(!p.ui().Btn_compare2->isEnabled());
    shot(w, "uploads_waiting_for_the_reply.png");
    qInfo() << "Btn_compare2 visible" << p.ui().Btn_compare2->isVisible() << "at"
            << p.ui().Btn_compare2->mapTo(&w, QPoint(0, 0));
    QVERIFY(p.ui().Btn_compare2->grab().save(QStringLiteral(PELMAR_SHOT_DIR) +
                                             "/uploads_compare_button_off.png"));
    // Checked just before the gate opens, which shows that the waiting shots were taken before any
    // reply was stored.
    QVERIFY(!p.compareReady());
    // Opening for writing creates the empty file, and the temporary QFile closes it at once; its
    // existence is the signal.
    QVERIFY(QFile(gate).open(QIODevice::WriteOnly));

    QTRY_VERIFY_WITH_TIMEOUT(p.ui().Btn_compare2->isEnabled(), 30000);
    // The button can come on before the upload task has ended, so the task is joined before its
    // files are checked.
    p.frontTasks().waitForFinished();
    QCOMPARE(QImage(folders_->download("timeCache.png")).size(), comparison.size());
    QVERIFY(QFile::exists(folders_->download("origin.png")));
    QVERIFY(!QFile::exists(folders_->download("origin.jpg")));
    // A single request shows that the held reply was waited for and not asked for again.
    QCOMPARE(fake.requests("upload_image").size(), 1);
    shot(w, "uploads_comparison_enabled.png");
    QVERIFY(p.ui().Btn_compare2->grab().save(QStringLiteral(PELMAR_SHOT_DIR) +
                                             "/uploads_compare_button_on.png"));
  }
};

QTEST_MAIN(WindowUploadsRealTest)
#include "WindowUploadsRealTest.moc"
