// The double-eyelid card with the real engine and models on the astronaut, on a virtual display:
// once against the fake eyelid service with a scripted result (pasted with its soft edge), once
// with the service down (the local eyelid). Screenshots of both.
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "EyelidServiceFixture.h"
#include "FaceBeautyProcess.h"
#include "ImageConversion.h"
#include "MainWindowProbe.h"
#include "ModelFixture.h"
#include "NetworkState.h"
#include "RefusingPort.h"
#include "SharedData.h"
#include "WindowTestPictures.h"
#include "doubleEyeLidThread.h"

using window_test::changedPixels;

using namespace eyelid_test;

// Both tests share one window, one temporary folder and one photo, set up in initTestCase; a
// missing photo or model folder leaves its reason in skip_, and each test then skips itself. A
// test reopens the photo through openCard, clones the eye-opened base, clicks a style and compares
// the working image with that clone. It ends by waiting for the worker, so that no job runs on
// into the next picture.
class WindowEyelidRealEngineTest : public QObject {
  Q_OBJECT
  QString skip_;
  QString photo_;
  QTemporaryDir work_;
  // Declared before window_, so that plain member destruction would also take the window first, as
  // cleanupTestCase does.
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  void shot(const QString& name) {
    const QString folder = QStringLiteral(PELMAR_SHOT_DIR);
    QDir().mkpath(folder);
    QTest::qWait(400);  // the card's fold animation (150 ms) has ended
    QVERIFY(window_->grab().save(folder + "/" + name));
  }

  // The astronaut set up, the eye section shown and the double-eyelid card open.
  void openCard() {
    MainWindowProbe p(*window_);
    p.openImage(photo_);
    QCOMPARE(p.faceDirection(), 1);
    QTest::mouseClick(p.ui().tBSection_3, Qt::LeftButton);
    QTest::mouseClick(p.ui().BtnCard_shuangyanpi, Qt::LeftButton);
    QVERIFY(p.ui().BtnCard_shuangyanpi->isChecked());
    QVERIFY(!p.eyelidBase().empty());
    QVERIFY(QFile::exists(folders_->download("DeyeUseBefore.png")));
  }

  // A close-up of what the job changed: the base and the result side by side, enlarged.
  void closeUp(const cv::Mat& base, const cv::Mat& out, const QString& name) {
    cv::Mat diff;
    cv::absdiff(base, out, diff);
    // findNonZero needs one channel. Grey weighting can round a tiny difference to 0 (1 in blue
    // alone weighs about 0.11), so this finds the area to show and is no test of equality.
    cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point> changed;
    cv::findNonZero(diff, changed);
    QVERIFY(!changed.empty());
    // Adds 20 pixels on each side, then clips to the picture: a change of 30 x 10 at (100, 50)
    // becomes 70 x 50 at (80, 30).
    const cv::Rect area = (cv::boundingRect(changed) + cv::Size(40, 40) - cv::Point(20, 20)) &
                          cv::Rect(0, 0, base.cols, base.rows);
    cv::Mat pair;
    cv::hconcat(base(area), out(area), pair);
    cv::resize(pair, pair, cv::Size(), 2.0, 2.0, cv::INTER_NEAREST);
    QVERIFY(mainwindow::matToImage(pair).save(QStringLiteral(PELMAR_SHOT_DIR) + "/" + name));
  }

  // The click returns with the result while the worker may still be finishing its requests. The
  // pointer turns null when the worker is deleted, which needs the event loop that QTRY keeps
  // running.
  void waitForWorker() {
    MainWindowProbe p(*window_);
    QTRY_VERIFY_WITH_TIMEOUT(p.eyelidWorker().isNull(), 30000);
  }

 private slots:
  void initTestCase() {
    const std::string photo = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
    if (photo.empty()) {
      skip_ = "shared test data missing: testdata/faces/astronaut.png";
      return;
    }
    photo_ = QString::fromStdString(photo);
    QDir(work_.path()).mkpath("models");
    std::string why;
    if (!pelmar::test::makeSharedModelsFolder((work_.path() + "/models").toStdString(), &why,
                                              pelmar::test::LandmarkKind::kPfld106,
                                              pelmar::test::ParserKind::kReal)) {
      skip_ = "no model folder: " + QString::fromStdString(why);
      return;
    }
    // Switched before the window is built, so that relative paths used from then on resolve inside
    // the temporary folder.
    QDir::setCurrent(work_.path());
    setMachineOnlineProbe([] { return false; });
    EyelidTimings quick;
    quick.budgetMs = 8000;
    quick.pollIntervalMs = 200;
    quick.pictureToDeleteMs = 200;
    // The timings are static and hold for every later job in the process, hence the reset to the
    // defaults in cleanupTestCase.
    doubleEyeLidThread::setTimings(quick);
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    setMachineOnlineProbe({});
    doubleEyeLidThread::setTimings(EyelidTimings());
  }

  void aScriptedResultIsPastedWithItsSoftEdge() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    openCard();
    MainWindowProbe p(*window_);
    const cv::Mat base = p.eyelidBase().clone();
    // The service's patch: the uploaded picture's region of the creases, darkened and blued.
    cv::Mat creases;
    QVERIFY(p.engine()->makeDoubleEyelidMask(creases, 1, 0.0f));
    std::vector<cv::Point> drawn;
    cv::findNonZero(creases, drawn);
    QVERIFY(!drawn.empty());
    const cv::Rect eyes = cv::boundingRect(drawn);
    const int h = 64;
    const int w = std::min(base.cols, eyes.width + 40);
    // Centres the box on the creases and pushes it back inside the picture. Creases of 120 x 30 at
    // (200, 100) in a 512 x 512 picture give w = 160, x = 200 + 60 - 80 = 180 and y = 100 + 15 -
    // 32 = 83. std::clamp needs an upper bound of at least 0: the cap on w ensures that for x,
    // while y relies on a picture of 64 rows or more.
    const int x = std::clamp(eyes.x + eyes.width / 2 - w / 2, 0, base.cols - w);
    const int y = std::clamp(eyes.y + eyes.height / 2 - h / 2, 0, base.rows - h);
    const cv::Rect box(x, y, w, h);
    cv::Mat patch = base(box).clone();
    // In BGR order a pixel (100, 80, 60) becomes (170, 40, 30). Blue stays below 255 even for a
    // white pixel, so nothing saturates.
    patch = patch * 0.5 + cv::Scalar(120, 0, 0);
    QImage result = mainwindow::matToImage(patch);
    result.setText("data", QStringLiteral(R"({"x":%1,"y":%2,"w":%3,"h":%4,"eyelids_type":1})")
                               .arg(x)
                               .arg(y)
                               .arg(w)
                               .arg(h));
    const QString dir = work_.path() + "/service";
    QDir().mkpath(dir);
    QVERIFY(result.save(dir + "/result.png"));
    Service service(dir, folders_->root() + "/bin",
                    QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", "AST-1"}})}},
                                {kPollKey, QJsonArray{status(400, {{"status", 0}}),
                                                      fileReply(200, dir + "/result.png")}},
                                {kDeleteKey, QJsonArray{status(200)}}});
    QVERIFY2(service.started(), qPrintable(service.errorText()));

    QTest::mouseClick(p.ui().Btn_shuangyanpi1, Qt::LeftButton);
    // One GET for each scripted poll reply: the 400 does not end the job, the second brings the
    // picture. The log can be read at once because the click returns after the result.
    QCOMPARE(countRequests(service.log(), "GET"), 2);
    const cv::Mat out = p.workImage();
    QCOMPARE(out.size(), base.size());
    // Inside the box (beyond the soft edge of h/8 = 8 pixels): the patch; outside: the base.
    const cv::Rect inner(x + 12, y + 12, w - 24, h - 24);
    QVERIFY(cv::norm(out(inner), patch(inner - box.tl()), cv::NORM_INF) <= 1);
    // With the base copied over the box, a remaining difference can come only from outside it.
    cv::Mat outside = out.clone();
    base(box).copyTo(outside(box));
    QCOMPARE(changedPixels(outside, base), 0);
    // The box's corner lies in the soft edge: the base there.
    QVERIFY(cv::norm(out(cv::Rect(x, y, 2, 2)), base(cv::Rect(x, y, 2, 2)), cv::NORM_INF) <= 2);
    QVERIFY(p.editPending());
    QCOMPARE(p.ui().wCanvas->workImage(), mainwindow::matToImage(out));
    shot("eyelid_scripted_result.png");
    closeUp(base, out, "eyelid_scripted_result_closeup.png");
    waitForWorker();
  }

  void theServiceDownDrawsTheLocalEyelid() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    openCard();
    MainWindowProbe p(*window_);
    // A port with nobody behind it.
    const pelmar::test::RefusingPort refusing;
    const quint16 port = refusing.port();
    QVERIFY(port != 0);
    // Truncate drops what an earlier test left in the ini, and the close below flushes the new
    // address to disk before the job reads it. The refusing object lives to the end of the test,
    // so it outlasts the job.
    QFile ini(folders_->root() + "/bin/DeyeLid.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(
        QStringLiteral("[DeyeLid]\nurl=https://127.0.0.1:%1/\nheader=t\n").arg(port).toUtf8());
    ini.close();

    const cv::Mat base = p.eyelidBase().clone();
    p.ui().Slider_shuangyanpi_H->setValue(4);
    // setValue does not emit sliderReleased, so the test emits the signal that a user's release
    // would send.
    emit p.ui().Slider_shuangyanpi_H->sliderReleased();  // no style yet: only the line edit
    QCOMPARE(p.ui().LineEdit_shuangyanpi_H->text(), QString("4"));
    QTest::mouseClick(p.ui().Btn_shuangyanpi3, Qt::LeftButton);
    QVERIFY(changedPixels(p.workImage(), base) > 50);  // the creases are painted
    QVERIFY(p.editPending());
    shot("eyelid_service_down_local.png");
    closeUp(base, p.workImage(), "eyelid_service_down_local_closeup.png");
    waitForWorker();
  }
};

QTEST_MAIN(WindowEyelidRealEngineTest)
#include "WindowEyelidRealEngineTest.moc"
