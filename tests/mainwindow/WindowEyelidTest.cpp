// The double-eyelid card and its cloud job in the window, on the recording engine double: the
// card's opening and slots, the job data read from DeyeUse.png, the paste of a scripted service
// reply, the local fallback and an abandoned wait. The worker's waits are shortened.
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QtTest>

#include "EngineDouble.h"
#include "EyelidServiceFixture.h"
#include "ImageConversion.h"
#include "LogCapture.h"
#include "MainWindowProbe.h"
#include "WindowTestPictures.h"
#include "doubleEyeLidThread.h"
#include "loadDialog.h"

using window_test::gradient;

using namespace eyelid_test;

namespace {

// Size and type are compared first because cv::norm throws on matrices that differ in them. Two
// empty matrices of the same type count as equal; otherwise a maximum difference of 0 means that
// each channel of each pixel matches.
bool sameMat(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// A PNG whose text chunks are the given JSON texts, in key order.
void writeJobData(const QString& path, const QStringList& texts) {
  // The pixels carry no meaning here. QImage keeps its texts sorted by key, so k0 to k9 stay in
  // list order; k10 would sort before k2, which limits a case to ten texts if order matters.
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::gray);
  for (int i = 0; i < texts.size(); ++i) image.setText(QStringLiteral("k%1").arg(i), texts[i]);
  image.save(path, "PNG");
}

}  // namespace

// One window serves the tests, and init gives each a fresh picture with the card open, no style
// picked, the engine double's records cleared and no DeyeLid.ini. A test that wants the cloud path
// creates a Service on the same bin folder; without one a job falls back to the local eyelid. The
// double records call arguments and tints pictures by known amounts, so a test can compute the
// exact picture it expects. cleanup waits for the worker before the next test changes the picture.
class WindowEyelidTest : public QObject {
  Q_OBJECT
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;
  QTemporaryDir services_;
  // Numbers the service folders, and also the reply pictures, which are named before service()
  // raises it.
  int serviceNo_ = 0;
  pelmar::test::LogCapture logs_;
  // Built anew on each call, because a test may replace window_; a probe kept across that would
  // refer to the destroyed window.
  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  // A fresh frontal picture of 400 x 200, the double-eyelid card open.
  void openCard() {
    // Clears the double's records first, so that the counts and last calls seen by a test start
    // with this opening.
    engine_double::reset();
    const QString path = folders_->root() + "/face.png";
    gradient(400, 200).save(path);
    probe().openImage(path);
    // Loading a picture has to close a card left open by the previous test; otherwise the click
    // below would close it instead of opening it.
    QVERIFY(!probe().ui().BtnCard_shuangyanpi->isChecked());
    probe().ui().BtnCard_shuangyanpi->click();
    QVERIFY(probe().ui().BtnCard_shuangyanpi->isChecked());
  }

  // The job's worker gone (it deletes itself after its last signal).
  void waitForWorker() { QTRY_VERIFY_WITH_TIMEOUT(probe().eyelidWorker().isNull(), 15000); }

  // The first folder is "1", since the number is raised before use. The caller must hold the
  // returned service until its job no longer needs replies.
  std::unique_ptr<Service> service(const QJsonObject& script) {
    const QString dir = services_.filePath(QString::number(++serviceNo_));
    auto s = std::make_unique<Service>(dir, folders_->root() + "/bin", script);
    return s;
  }

  void removeIni() { QFile::remove(folders_->root() + "/bin/DeyeLid.ini"); }

 private slots:
  void initTestCase() {
    QVERIFY(services_.isValid());
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
    EyelidTimings quick;
    quick.budgetMs = 3000;
    quick.pollIntervalMs = 100;
    quick.pictureToDeleteMs = 100;
    doubleEyeLidThread::setTimings(quick);
    // The eye section wired the card at construction; another wiring must add nothing.
    probe().initDoubleEyelidCard();
  }
  // The window goes before the folders it works in, and the shared timings return to their
  // defaults last.
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    doubleEyeLidThread::setTimings(EyelidTimings());
  }
  void init() {
    // Removed before the card opens: a service of an earlier test was set up on this bin folder,
    // and its leftover ini would send the next job to an address that no longer answers.
    removeIni();
    openCard();
  }
  // Also runs after a failed test, so a worker still busy there does not reach into the next one.
  void cleanup() { waitForWorker(); }

  void openingPreparesTheEyeOpenedPicture() {
    auto p = probe();
    QCOMPARE(p.eyelidStyleGroup()->checkedId(), -1);
    QVERIFY(!p.ui().wMiniCard_72->isEnabled());
    QCOMPARE(p.ui().Slider_shuangyanpi_H->value(), 0);
    QCOMPARE(p.ui().LineEdit_shuangyanpi_H->text(), QString("0"));
    QVERIFY(!p.editPending());
    QCOMPARE(engine_double::count("openEyesForDoubleEyelid"), 1);
    // The double marks the opened eyes with a tint of 2, so this comparison tells the opened
    // picture from the untouched original.
    const cv::Mat opened = engine_double::tinted(p.originMat(), 2);
    QVERIFY(sameMat(p.eyelidBase(), opened));
    const QImage before(folders_->download("DeyeUseBefore.png"));
    QCOMPARE(before.convertToFormat(QImage::Format_RGB32), mainwindow::matToImage(opened));
  }

  // Without DeyeLid.ini the job fails at once and the eyelid is drawn locally at 5 x height.
  void eachStyleRunsItsIdWithTheLocalEyelid_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("height");
    // The button's number is not the style id: button 3 runs id 0, while buttons 1 and 2 run their
    // own numbers. The heights take both ends of the slider, 0 and 10, and a value between.
    QTest::newRow("平扇 flat fan") << "Btn_shuangyanpi3" << 0 << 0;
    QTest::newRow("开扇 open fan") << "Btn_shuangyanpi1" << 1 << 3;
    QTest::newRow("新月 new moon") << "Btn_shuangyanpi2" << 2 << 10;
  }
  void eachStyleRunsItsIdWithTheLocalEyelid() {
    QFETCH(QString, button);
    QFETCH(int, style);
    QFETCH(int, height);
    auto p = probe();
    p.ui().Slider_shuangyanpi_H->setValue(height);
    logs_.clear();
    window_->findChild<QAbstractButton*>(button)->click();
    // The exact message shows that the job ended at the missing ini and not at some later failure.
    QVERIFY(logs_.hasExact(google::GLOG_ERROR, "There isn't DeyeLid.ini !"));
    // The mask call takes the style and the plain height, the paste call 5 x height and then the
    // style. Open fan at height 3 records {1, 3} here and {15, 1} below.
    QCOMPARE(engine_double::last("makeDoubleEyelidMask").args,
             (std::vector<double>{double(style), double(height)}));
    QCOMPARE(engine_double::last("pasteDoubleEyelid").args,
             (std::vector<double>{5.0 * height, double(style)}));
    // The tint is applied to the eye-opened base, not to the original or to an earlier result, so
    // repeated jobs do not add up.
    QVERIFY(sameMat(p.workImage(), engine_double::tinted(p.eyelidBase(), 5.0 * height)));
    QVERIFY(QFile::exists(folders_->download("mask.png")));
    QVERIFY(p.ui().wMiniCard_72->isEnabled());
    QVERIFY(p.editPending());
    QVERIFY(!p.overlay()->isVisible());
    QVERIFY(!p.loadWait()->isVisible());
    QCOMPARE(p.ui().wCanvas->workImage(), mainwindow::matToImage(p.workImage()));
  }

  void theHeightSlots() {
    auto p = probe();
    // No style yet: releasing the handle only writes the line edit.
    p.ui().Slider_shuangyanpi_H->setValue(4);
    emit p.ui().Slider_shuangyanpi_H->sliderReleased();
    QCOMPARE(p.ui().LineEdit_shuangyanpi_H->text(), QString("4"));
    QCOMPARE(engine_double::count("makeDoubleEyelidMask"), 0);
    // The first style starts the job at the released height.
    p.ui().Btn_shuangyanpi1->click();
    QCOMPARE(engine_double::last("makeDoubleEyelidMask").args, (std::vector<double>{1, 4}));
    waitForWorker();

    // Each typed value runs a job with style 1, even 0. The slider limits 50 to its maximum of 10,
    // and the job takes that 10 (paste strength 50), while the line edit keeps the text as typed.
    const struct {
      const char* typed;
      int height;
    } typed[] = {{"7", 7}, {"50", 10}, {"0", 0}};
    for (const auto& t : typed) {
      p.ui().LineEdit_shuangyanpi_H->setText(t.typed);
      emit p.ui().LineEdit_shuangyanpi_H->editingFinished();
      QCOMPARE(p.ui().Slider_shuangyanpi_H->value(), t.height);
      QCOMPARE(p.ui().LineEdit_shuangyanpi_H->text(), QString(t.typed));
      QCOMPARE(engine_double::last("makeDoubleEyelidMask").args,
               (std::vector<double>{1, double(t.height)}));
      QCOMPARE(engine_double::last("pasteDoubleEyelid").args,
               (std::vector<double>{5.0 * t.height, 1}));
      waitForWorker();
    }
    // A closed card runs no job.
    const int jobs = engine_double::count("makeDoubleEyelidMask");
    p.ui().BtnCard_lianxing->click();
    emit p.ui().Slider_shuangyanpi_H->sliderReleased();
    QCOMPARE(engine_double::count("makeDoubleEyelidMask"), jobs);
  }

  void resetLeavesNoStyleAndHeightZero() {
    auto p = probe();
    p.ui().Slider_shuangyanpi_H->setValue(6);
    p.ui().Btn_shuangyanpi2->click();
    waitForWorker();
    QVERIFY(p.editPending());
    // Set up before the click, because the click returns only after the warning dialog has been
    // answered. Accepting it lets the reset go ahead.
    ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
    p.ui().BtnReset_shuangyanpi->click();
    QCOMPARE(yes.classes(), QStringList{"WarnDialog"});
    QCOMPARE(p.eyelidStyleGroup()->checkedId(), -1);
    QCOMPARE(p.ui().Slider_shuangyanpi_H->value(), 0);
    QCOMPARE(p.ui().LineEdit_shuangyanpi_H->text(), QString("0"));
    QVERIFY(!p.ui().wMiniCard_72->isEnabled());
    QVERIFY(!p.editPending());
    QVERIFY(sameMat(p.workImage(), p.originMat()));
    QVERIFY(!p.overlay()->isVisible());
  }

  void undoWithTheCardOpenRewritesDeyeUseBefore() {
    auto p = probe();
    // A flat picture, clearly unlike the gradient, so that DeyeUseBefore.png shows which step it
    // was made from.
    const cv::Mat step1(200, 400, CV_8UC3, cv::Scalar(9, 9, 9));
    // The step is built by hand: picture with landmarks, mask and step number all have to agree on
    // 1. The card is then closed and opened again, since changing the history directly does not
    // prepare the eye-opened picture.
    p.history().insert(1, HistoryEntry{step1, p.originLandmarks()});
    p.historyMasks().insert(1, cv::Mat(200, 400, CV_8UC1, cv::Scalar(0)));
    p.step() = 1;
    p.ui().BtnCard_shuangyanpi->click();  // close
    p.ui().BtnCard_shuangyanpi->click();  // open again on step 1
    QCOMPARE(QImage(folders_->download("DeyeUseBefore.png")).convertToFormat(QImage::Format_RGB32),
             mainwindow::matToImage(engine_double::tinted(step1, 2)));
    // No click on the card follows: the undo itself has to rewrite the file from step 0 and clear
    // the style.
    p.undoStep();
    QCOMPARE(p.step(), 0);
    QCOMPARE(QImage(folders_->download("DeyeUseBefore.png")).convertToFormat(QImage::Format_RGB32),
             mainwindow::matToImage(engine_double::tinted(p.originMat(), 2)));
    QCOMPARE(p.eyelidStyleGroup()->checkedId(), -1);
  }

  // ---- Job data ----------------------------------------------------------------------------

  void jobDataFromTheTextChunks_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("box");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("leftPoints");
    QTest::newRow("numbers") << QStringList{R"({"x":100,"y":80,"w":200,"h":64,"eyelids_type":1})"}
                             << true << QList<int>{100, 80, 200, 64} << 1 << 0;
    // A numeric string counts as its number and a fraction is rounded, 99.6 to 100. Text that is
    // no number and a boolean give 0, and the data still counts as valid.
    QTest::newRow("a string and a fraction")
        << QStringList{R"({"x":"100","y":99.6,"w":"x","h":true,"eyelids_type":2})"} << true
        << QList<int>{100, 100, 0, 0} << 2 << 0;
    // Chunks are merged field by field: x goes from 1 to 10, while y, w and h keep the first
    // chunk's values. Points are appended: left_eye adds two to the left list, left_right adds one
    // to each side, so left holds 3 and right 1.
    QTest::newRow("the later chunk wins, points of both")
        << QStringList{R"({"x":1,"y":2,"w":3,"h":4,"landmarks_xy":{"left_eye":[[1,2],[3,4]]}})",
                       R"({"x":10,"eyelids_type":1,"landmarks_xy":{"left_right":[[5,"a"]]}})"}
        << true << QList<int>{10, 2, 3, 4} << 1 << 3;
    QTest::newRow("an empty mask picture")
        << QStringList{R"({"x":5,"y":6,"w":7,"h":8,"eyelids_type":1,)"
                       R"("mask":{"mask_width":7,"mask_height":8,"channels":1,"data":""}})"}
        << true << QList<int>{5, 6, 7, 8} << 1 << 0;
    QTest::newRow("no JSON") << QStringList{"not json"} << false << QList<int>{0, 0, 0, 0} << 0
                             << 0;
    QTest::newRow("no text chunk") << QStringList{} << false << QList<int>{0, 0, 0, 0} << 0 << 0;
  }
  void jobDataFromTheTextChunks() {
    QFETCH(QStringList, texts);
    QFETCH(bool, valid);
    QFETCH(QList<int>, box);
    QFETCH(int, type);
    QFETCH(int, leftPoints);
    writeJobData(folders_->download("DeyeUse.png"), texts);
    logs_.clear();
    DoubleEyelidData data;
    probe().parseDoubleEyelidData(data);
    QCOMPARE(data.valid, valid);
    QCOMPARE((QList<int>{data.x, data.y, data.w, data.h}), box);
    QCOMPARE(data.eyelidsType, type);
    QCOMPARE(int(data.left.size()), leftPoints);
    QVERIFY(data.mask.empty());
    // The log must hold one of the two messages and not the other. The space at the end belongs to
    // the text, as hasExact compares it whole.
    QCOMPARE(logs_.hasExact(google::GLOG_INFO, "doubleEyelidDatas Parse Succeed! "), valid);
    QCOMPARE(logs_.hasExact(google::GLOG_INFO, "doubleEyelidDatas Parse Failed! "), !valid);
    if (QTest::currentDataTag() == QByteArray("the later chunk wins, points of both")) {
      QCOMPARE(int(data.right.size()), 1);
      // The point from the second chunk comes after the two of the first, and its "a" is read as
      // 0.
      QCOMPARE(data.left[2], cv::Point2d(5, 0));
    }
  }

  // ---- Jobs against the fake service --------------------------------------------------------

  void aScriptedReplyIsPastedIntoItsBox_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("patchW");
    QTest::addColumn<int>("patchH");
    QTest::addColumn<bool>("pasted");
    QTest::newRow("x 100, y 80, w 200, h 64, type 1")
        << R"({"x":100,"y":80,"w":200,"h":64,"eyelids_type":1})" << 200 << 64 << true;
    QTest::newRow("type 0: local fallback")
        << R"({"x":100,"y":80,"w":200,"h":64,"eyelids_type":0})" << 200 << 64 << false;
    QTest::newRow("no type: local fallback")
        << R"({"x":100,"y":80,"w":200,"h":64})" << 200 << 64 << false;
    // The patch matches its box here, 200 x 7, so the refusal comes from the engine's own check of
    // the box. In the next row the box is fine and the patch is only half as wide.
    QTest::newRow("a box the engine refuses: local fallback")
        << R"({"x":100,"y":80,"w":200,"h":7,"eyelids_type":1})" << 200 << 7 << false;
    QTest::newRow("a patch of another size: local fallback")
        << R"({"x":100,"y":80,"w":200,"h":64,"eyelids_type":1})" << 100 << 64 << false;
  }
  void aScriptedReplyIsPastedIntoItsBox() {
    QFETCH(QString, json);
    QFETCH(int, patchW);
    QFETCH(int, patchH);
    QFETCH(bool, pasted);
    const QString picture = services_.filePath(QStringLiteral("result%1.png").arg(serviceNo_));
    QFile f(picture);
    // The picture is written and closed before the service starts, as the scripted poll replies
    // with this file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(resultPng(patchW, patchH, json));
    f.close();
    auto s = service(QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", "J1"}})}},
                                 {kPollKey, QJsonArray{fileReply(200, picture)}},
                                 {kDeleteKey, QJsonArray{status(200)}}});
    QVERIFY2(s->started(), qPrintable(s->errorText()));
    auto p = probe();
    p.ui().Slider_shuangyanpi_H->setValue(3);
    p.ui().Btn_shuangyanpi3->click();
    QCOMPARE(countRequests(s->log(), "GET"), 1);
    const cv::Mat patch = cv::Mat(patchH, patchW, CV_8UC3, cv::Scalar(90, 160, 30));
    if (pasted) {
      // The last argument is the reply's eyelids_type, 1, and not the picked style:
      // Btn_shuangyanpi3 stands for style 0.
      QCOMPARE(engine_double::last("pasteEyelidResult").args,
               (std::vector<double>{100, 80, 200, 64, 1}));
      QCOMPARE(engine_double::last("pasteEyelidResult").inputSum, cv::sum(patch));
      QCOMPARE(engine_double::count("pasteDoubleEyelid"), 0);
      QVERIFY(sameMat(p.workImage()(cv::Rect(100, 80, 200, 64)), patch));
    } else {
      // The fallback ignores the reply and uses the card's own state: height 3 gives 5 x 3 = 15,
      // with style 0.
      QCOMPARE(engine_double::last("pasteDoubleEyelid").args, (std::vector<double>{15, 0}));
      QVERIFY(sameMat(p.workImage(), engine_double::tinted(p.eyelidBase(), 15)));
    }
    // The picture received through SigPic, as 4-channel scratch.
    QCOMPARE(p.eyelidScratch().type(), CV_8UC4);
    QCOMPARE(p.eyelidScratch().size(), cv::Size(patchW, patchH));
    QVERIFY(p.editPending());
    QVERIFY(p.ui().wMiniCard_72->isEnabled());
  }

  // A style picked after a save changes the picture: close and home ask again.
  void aPickAfterASaveAsksAtCloseAndHome_data() {
    QTest::addColumn<bool>("cloud");
    QTest::newRow("the local eyelid") << false;
    QTest::newRow("the service's patch") << true;
  }
  void aPickAfterASaveAsksAtCloseAndHome() {
    QFETCH(bool, cloud);
    std::unique_ptr<Service> s;
    if (cloud) {
      const QString picture = services_.filePath(QStringLiteral("saved%1.png").arg(serviceNo_));
      QFile f(picture);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(resultPng(200, 64, R"({"x":100,"y":80,"w":200,"h":64,"eyelids_type":1})"));
      f.close();
      s = service(QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", "S1"}})}},
                              {kPollKey, QJsonArray{fileReply(200, picture)}},
                              {kDeleteKey, QJsonArray{status(200)}}});
      QVERIFY2(s->started(), qPrintable(s->errorText()));
    }
    auto p = probe();
    // Marks the picture as saved, so that the questions below can come only from the pick having
    // cleared the mark.
    p.saved() = true;
    p.ui().Btn_shuangyanpi1->click();
    QCOMPARE(engine_double::count(cloud ? "pasteEyelidResult" : "pasteDoubleEyelid"), 1);
    QVERIFY(!sameMat(p.workImage(), p.originMat()));
    const struct {
      QAbstractButton* button;
      const char* question;
    } exits[] = {{p.ui().pB_close, "当前图像并未保存，是否确定要关闭软件？"},
                 {p.ui().Btn_home, "当前图像并未保存，是否确定要返回首页？"}};
    for (const auto& e : exits) {
      // Rejecting keeps the window open, so the second exit can be tried on the same unsaved
      // picture. The empty exits list at the end shows that neither button left the program.
      ScriptedDialogs no([](QDialog*) { return int(QDialog::Rejected); });
      e.button->click();
      QCOMPARE(no.seen.size(), 1);
      QVERIFY2(no.seen.first().contains(QString::fromUtf8(e.question)),
               qPrintable(no.seen.first()));
    }
    QVERIFY(folders_->exits.empty());
  }

  // A job's worker that has reported its result still waits for the DELETE's reply; a second
  // pick meanwhile starts another. Leaving PelMar stops and joins both.
  void everyLiveWorkerIsStoppedAtTheEnd_data() {
    QTest::addColumn<bool>("teardown");
    QTest::newRow("before an exit") << false;
    QTest::newRow("at teardown") << true;
  }
  void everyLiveWorkerIsStoppedAtTheEnd() {
    QFETCH(bool, teardown);
    const QString picture = services_.filePath(QStringLiteral("late%1.png").arg(serviceNo_));
    QFile f(picture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(resultPng(16, 16, "{}"));
    f.close();
    // Upload and poll answer at once, but the DELETE hangs, which keeps the worker alive after it
    // has reported its result.
    auto s = service(QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", "L1"}})}},
                                 {kPollKey, QJsonArray{fileReply(200, picture)}},
                                 {kDeleteKey, QJsonArray{hang()}}});
    QVERIFY2(s->started(), qPrintable(s->errorText()));
    folders_->exits.clear();
    auto p = probe();
    QList<QPointer<doubleEyeLidThread>> workers;
    for (QAbstractButton* style : {p.ui().Btn_shuangyanpi1, p.ui().Btn_shuangyanpi2}) {
      style->click();
      QVERIFY(!p.eyelidWorker().isNull());
      workers << p.eyelidWorker();
      // Waits for one DELETE after the first pick and two after the second, so each worker is
      // known to be in its hanging request before the test goes on.
      QTRY_COMPARE_WITH_TIMEOUT(countRequests(s->log(), "DELETE"), workers.size(), 5000);
    }
    QVERIFY(workers[0] != workers[1]);
    QVERIFY2(!workers[0].isNull() && workers[0]->isRunning(), "the first job waits for its DELETE");
    QElapsedTimer clock;
    clock.start();
    if (teardown) {
      // The probe p refers to the destroyed window from here on and must not be used again in this
      // test.
      window_.reset();
    } else {
      p.shutdownAndExit(0);
      QCOMPARE(folders_->exits, std::vector<int>{0});
    }
    // The DELETE gets no reply, so the shutdown has to break off the waits itself; the limit
    // covers both workers together.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    for (const QPointer<doubleEyeLidThread>& worker : workers) {
      // A worker may be deleted already or stopped and still awaiting deletion; both count as
      // ended.
      QVERIFY2(worker.isNull() || !worker->isRunning(), "a worker outlived the window");
    }
    // cleanup and the next init reach the window through probe(), so a new one must stand in its
    // place.
    if (teardown) window_ = std::make_unique<MainWindow>();
  }

  // The wait ended by the system: the step's picture, the controls off until the late report.
  void anAbandonedWaitThenItsLateReport() {
    auto s = service(QJsonObject{{kUploadKey, QJsonArray{hang()}}});
    QVERIFY2(s->started(), qPrintable(s->errorText()));
    auto p = probe();
    QObject context;
    bool disabledAtReturn = false;
    // The upload hangs, so the job cannot end by a reply; the scripted rejection of loadDialog
    // ends the wait, and the click returns while the worker is still winding down.
    ScriptedDialogs closeTheWait([](QDialog*) { return int(QDialog::Rejected); });
    p.ui().Btn_shuangyanpi2->click();
    QVERIFY(p.eyelidJobAbandoned());
    QCOMPARE(closeTheWait.classes(), QStringList{"loadDialog"});
    QVERIFY(sameMat(p.workImage(), p.originMat()));
    QVERIFY2(!p.editPending(), "an unchanged picture is no pending edit");
    QVERIFY(!p.overlay()->isVisible());
    // With the controls off, no second job can be started from the card before the abandoned one
    // has reported.
    disabledAtReturn = !p.ui().Btn_shuangyanpi1->isEnabled() && !p.ui().wMiniCard_72->isEnabled() &&
                       !p.ui().BtnReset_shuangyanpi->isEnabled() &&
                       !p.ui().label_newMoon->isEnabled();
    QVERIFY(disabledAtReturn);
    // The worker left its loops at once; its false report only enables the controls.
    QTRY_VERIFY_WITH_TIMEOUT(p.ui().Btn_shuangyanpi1->isEnabled(), 3000);
    QVERIFY(p.ui().wMiniCard_72->isEnabled());
    QVERIFY(p.ui().BtnReset_shuangyanpi->isEnabled());
    QVERIFY(sameMat(p.workImage(), p.originMat()));
    // An ordinary failure draws the local eyelid; after an abandoned wait the same false report
    // must leave the picture alone.
    QCOMPARE(engine_double::count("pasteDoubleEyelid"), 0);
  }
};

QTEST_MAIN(WindowEyelidTest)
#include "WindowEyelidTest.moc"
