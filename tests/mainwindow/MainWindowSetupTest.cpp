// Opening a picture: the road its name picks, the size it is edited at, what each road leaves
// in the window, the default card, and every failed set-up ending on the start screen.
#include <QBuffer>
#include <QButtonGroup>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include "EngineDouble.h"
#include "FaceBeautyProcess.h"
#include "HelpKeyTranslator.h"
#include "LogCapture.h"
#include "MainWindowProbe.h"
#include "MessageTips.h"
#include "PSDialog.h"
#include "PictureRoads.h"
#include "WindowTestPictures.h"

using window_test::sameMat;

namespace {

// A picture with a horizontal gradient, so that halves and scalings can be told apart.
QImage gradient(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  }
  return picture;
}

}  // namespace

class MainWindowSetupTest : public QObject {
  Q_OBJECT
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  MainWindowProbe probe() { return MainWindowProbe(*window_); }
  QString picture(const QString& name, const QImage& image) {
    const QString path = folders_->root() + "/" + name;
    image.save(path);
    return path;
  }

 private slots:
  void initTestCase() {
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
  }
  void init() {
    engine_double::reset();
    // Some cases leave a file where the work folder belongs.
    QFile::remove(folders_->downloadFolder());
    QDir(folders_->downloadFolder()).removeRecursively();
    QDir().mkpath(folders_->downloadFolder());
    folders_->exits.clear();
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
  }

  void roadMarkersAndSizes() {
    const struct {
      const char* path;
      const char* marker;
    } names[] = {{"/p/abc_front_01.png", "front"}, {"/p/abc_side_2.jpg", "side"},
                 {"/p/photo_front.jpg", ""},       {"/p/my.photo_front_1.png", ""},
                 {"/p/a_b_c_d.png", "c"},          {"plain.png", ""}};
    for (const auto& n : names) QCOMPARE(mainwindow::roadMarker(n.path), QString(n.marker));

    const struct {
      QSize in, out;
    } sizes[] = {{{4000, 3000}, {1632, 1224}},
                 {{1920, 1080}, {1885, 1060}},
                 {{2001, 1000}, {2000, 999}},
                 {{2000, 1000}, {2000, 1000}},
                 {{640, 480}, {640, 480}}};
    for (const auto& s : sizes) QCOMPARE(mainwindow::downscaledSize(s.in), s.out);
  }

  // What each road leaves in the window's members.
  void eachRoadSetsTheMembersItsWay() {
    // A previous picture's loaded copy, which a road that keeps none must not leave behind.
    const QSize previous(7, 7);
    const QSize reduced = mainwindow::downscaledSize({2400, 1000});
    // The default card's help page is the face-shape one, for both kinds of face.
    pelmar::test::HelpKeyTranslator chinese;
    QCoreApplication::installTranslator(&chinese);
    const struct {
      const char* name;
      QSize size;
      int direction;     // what the engine classifies
      int faceKind;      // what the window keeps
      bool halves;       // a side picture: photo left, silhouette right
      QSize originSize;  // m_originImage: what saving scales back to
      bool masks;        // the parsing mask of step 0
      bool compareReady;
      const char* card;
      bool reply;    // the service's side reply to a profile that the ordinary road posted
      QSize loaded;  // m_loadedImage and m_loadedMat: empty when invalid
    } roads[] = {
        {"portrait.png",
         {300, 200},
         1,
         1,
         false,
         {300, 200},
         true,
         false,
         "BtnCard_lianxing",
         false,
         {300, 200}},
        // Kept at the analysed size, not as decoded.
        {"large.png",
         {2400, 1000},
         1,
         1,
         false,
         reduced,
         true,
         false,
         "BtnCard_lianxing",
         false,
         reduced},
        {"big_front_01.png",
         {2400, 1000},
         1,
         1,
         false,
         {2400, 1000},
         true,
         false,
         "BtnCard_lianxing",
         false,
         {}},
        {"pose_side_01.png",
         {400, 200},
         2,
         2,
         true,
         {200, 200},
         false,
         true,
         "BtnCard_etou",
         false,
         {}},
        // The engine analysed the picture that was posted; the reply's photo half is another
        // copy of it. The ordinary road kept that picture's loaded copy: it stays.
        {"reply.png",
         {400, 200},
         2,
         2,
         true,
         {200, 200},
         false,
         true,
         "BtnCard_etou",
         true,
         previous},
    };
    for (const auto& road : roads) {
      engine_double::reset();
      engine_double::script().direction = road.direction;
      auto p = probe();
      p.historyMasks().insert(0, cv::Mat(5, 5, CV_8UC1, cv::Scalar(7)));  // a previous picture's
      p.loadedImageRef() = QImage(previous, QImage::Format_RGB32);
      p.loadedMat() = cv::Mat(previous.height(), previous.width(), CV_8UC3, cv::Scalar(1, 2, 3));
      const QImage image = gradient(road.size.width(), road.size.height());
      p.ui().textBrowser->setSource(QUrl::fromLocalFile(folders_->root() + "/none.md"));
      if (road.reply) {
        p.engine()->detectLandmarks(MainWindow::imageToMat(gradient(410, 200)));
        const QString reply = folders_->download(road.name);
        QVERIFY(image.save(reply));
        p.receiveSideFacePic(reply);
      } else {
        p.openImage(picture(road.name, image));
      }

      QVERIFY2(folders_->exits.empty(), road.name);
      QCOMPARE(p.historyKeys(), QList<int>{0});
      QCOMPARE(p.step(), 0);
      QCOMPARE(p.faceDirection(), road.faceKind);
      QCOMPARE(p.originImage().size(), road.originSize);
      const QSize edited = road.halves ? QSize(road.size.width() / 2, road.size.height())
                                       : mainwindow::downscaledSize(road.size);
      QCOMPARE(QSize(p.originMat().cols, p.originMat().rows), edited);
      QVERIFY(sameMat(p.history().value(0).image, p.originMat()));
      QVERIFY(sameMat(p.workImage(), p.originMat()));
      QVERIFY(p.workImage().data != p.originMat().data);
      // The engine edits step 0 itself: the last picture it was given is the origin.
      engine_double::Call base;
      for (const engine_double::Call& call : engine_double::calls())
        if (call.name == "setImage" || call.name == "detectLandmarks") base = call;
      QVERIFY2(base.inputSum == cv::sum(p.originMat()), road.name);
      QCOMPARE(p.history().value(0).landmarks.size(), p.originLandmarks().size());
      QCOMPARE(p.historyMasks().contains(0), road.masks);
      QCOMPARE(p.originSegMask().empty(), !road.masks);
      QCOMPARE(p.workSegMask().empty(), !road.masks);
      QCOMPARE(p.compareReady(), road.compareReady);
      QCOMPARE(p.ui().Btn_compare2->isEnabled(), road.compareReady);
      QCOMPARE(p.saved(), false);
      QCOMPARE(p.canvasScale(), 1.0f);
      QCOMPARE(p.brushSize(), 2.0f);
      QCOMPARE(p.brushStrength(), 0.0f);
      QVERIFY(p.window().findChild<QAbstractButton*>(road.card)->isChecked());
      QVERIFY(p.ui().wTCCard0_13->isHidden());
      QVERIFY(!p.ui().Btn_undo->isEnabled());
      QVERIFY(!p.ui().Btn_redo->isEnabled());
      QCOMPARE(p.ui().stackedWidget_compare->currentIndex(), 0);
      QCOMPARE(p.ui().wCanvas->workImage().size(), edited);
      QCOMPARE(p.ui().textBrowser->source().fileName(), QStringLiteral("CH-face0-lianxing.md"));
      QCOMPARE(p.loadedImage().size(), road.loaded.isValid() ? road.loaded : QSize(0, 0));
      QCOMPARE(QSize(p.loadedMat().cols, p.loadedMat().rows),
               road.loaded.isValid() ? road.loaded : QSize(0, 0));
      if (road.halves) {
        // The silhouette is the blue channel of the right half.
        const engine_double::Call profile = engine_double::last("buildProfile");
        cv::Mat right = MainWindow::imageToMat(image).colRange(200, 400);
        cv::Mat blue;
        cv::extractChannel(right, blue, 0);
        QCOMPARE(profile.inputSum[0], cv::sum(blue)[0]);
        QCOMPARE(p.ui().wTool_2->currentIndex(), 8);
      } else {
        QCOMPARE(p.ui().wTool_2->currentIndex(), 0);
        QVERIFY(QFile::exists(folders_->download("origin.jpg")));
      }
      if (!road.halves && road.loaded.isValid()) {
        // The ordinary road: origin.jpg holds what saving the loaded picture as JPEG writes,
        // and the frontal set-up edits it as read back from there.
        QFile written(folders_->download("origin.jpg"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QByteArray expected;
        QBuffer buffer(&expected);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(p.loadedImage().save(&buffer, "JPG"));
        QVERIFY2(written.readAll() == expected, road.name);
        const QImage readBack(folders_->download("origin.jpg"));
        QVERIFY2(sameMat(MainWindow::imageToMat(readBack), p.originMat()), road.name);
        QVERIFY(p.originImage() == readBack);
      }
    }
  }

  // Step 0's working copy is written into the previous picture's working memory only when
  // nothing else holds that memory; either way it is a copy of its own of the origin.
  void theWorkingCopyNeverWritesOverAPictureHeldElsewhere() {
    auto p = probe();
    QImage second = gradient(90, 60);
    second.invertPixels();
    QImage third = gradient(90, 60).mirrored(true, false);
    p.openImage(picture("first.png", gradient(90, 60)));
    const cv::Mat held = p.workImage();  // shares the first picture's working copy
    const cv::Mat heldPixels = held.clone();
    p.openImage(picture("second.png", second));
    QVERIFY(!sameMat(p.originMat(), heldPixels));  // else an overwrite would not show
    QVERIFY(sameMat(held, heldPixels));
    QVERIFY(sameMat(p.workImage(), p.originMat()));
    QVERIFY(p.workImage().data != p.originMat().data);
    QVERIFY(p.workImage().data != held.data);
    // Held by nobody else now: the third picture's copy is as good.
    p.openImage(picture("third.png", third));
    QVERIFY(sameMat(p.workImage(), p.originMat()));
    QVERIFY(p.workImage().data != p.originMat().data);
    QVERIFY(sameMat(p.history().value(0).image, p.originMat()));
  }

  // A profile photo found by the ordinary road is posted to the service first; its reply is
  // set up like a side picture.
  void theSideReplySetsUpTheProfile() {
    engine_double::script().direction = 2;
    auto p = probe();
    const QString reply = folders_->download("reply.png");
    QVERIFY(gradient(300, 150).save(reply));
    p.receiveSideFacePic(reply);
    QCOMPARE(p.faceDirection(), 2);
    QCOMPARE(QSize(p.originMat().cols, p.originMat().rows), QSize(150, 150));
    QVERIFY(!p.historyMasks().contains(0));
    // The reply in the work folder became the comparison picture.
    QVERIFY(!QFile::exists(reply));
    QVERIFY(QFile::exists(folders_->download("timeCache.png")));
    QVERIFY(p.ui().Btn_compare2->isEnabled());
  }

  // The "front" road makes the work folder it writes origin.jpg into; when origin.jpg still
  // cannot be written, the picture stays set up and only its upload is left out.
  void theFrontRoadKeepsItsPictureWithoutOriginJpg() {
    const struct {
      const char* name;
      bool fileWhereTheFolderBelongs;  // else the folder is missing
      bool written;
    } cases[] = {{"work folder missing", false, true},
                 {"a file where the work folder belongs", true, false}};
    for (const auto& c : cases) {
      init();
      QDir(folders_->downloadFolder()).removeRecursively();
      if (c.fileWhereTheFolderBelongs) {
        QVERIFY(writeFileBytes(folders_->downloadFolder(), "a file where the folder belongs"));
      }
      pelmar::test::LogCapture logs;
      auto p = probe();
      const int tasks = p.frontTasks().futures().size();
      const QString path = picture("shot_front_01.png", gradient(120, 80));
      ScriptedDialogs dialogs(&ScriptedDialogs::acceptWarningsRejectStart);
      p.openImage(path);
      QVERIFY2(folders_->exits.empty(), c.name);
      QVERIFY2(dialogs.seen.isEmpty(), qPrintable(dialogs.seen.join(" / ")));
      QCOMPARE(p.historyKeys(), QList<int>{0});
      QCOMPARE(p.faceDirection(), 1);
      QCOMPARE(p.ui().wCanvas->workImage().size(), QSize(120, 80));
      QVERIFY(p.ui().BtnCard_lianxing->isChecked());
      const QString origin = folders_->download("origin.jpg");
      QCOMPARE(QFileInfo(origin).isFile(), c.written);
      const bool failureLogged = logs.contains(google::GLOG_ERROR, "save origin.jpg to [");
      QCOMPARE(failureLogged, !c.written);
      if (!c.written) QCOMPARE(p.frontTasks().futures().size(), tasks);
    }
  }

  // Every set-up that fails ends on the start screen with nothing of a half-set-up picture.
  void failedSetUpsEndOnTheStartScreen() {
    const struct {
      const char* name;
      std::function<void(MainWindowSetupTest&)> arrange;
      std::function<void(MainWindowProbe&, MainWindowSetupTest&)> act;
      const char* message;  // text of the warning, or of the notice when there is no warning
      bool notice;
      bool originWritten;  // the ordinary road writes origin.jpg before the frontal set-up
    } roads[] = {
        {"no face found",
         [](MainWindowSetupTest&) { engine_double::script().detectLandmarks = false; },
         [](MainWindowProbe& p, MainWindowSetupTest& t) {
           p.openImage(t.picture("a.png", gradient(80, 60)));
         },
         "未能检测到完整的人脸", false, false},
        {"three-quarter view", [](MainWindowSetupTest&) { engine_double::script().direction = -1; },
         [](MainWindowProbe& p, MainWindowSetupTest& t) {
           p.openImage(t.picture("b.png", gradient(80, 60)));
         },
         "未能检测到完整的人脸", false, false},
        {"parsing failed",
         [](MainWindowSetupTest&) { engine_double::script().computeSegMask = false; },
         [](MainWindowProbe& p, MainWindowSetupTest& t) {
           p.openImage(t.picture("c.png", gradient(80, 60)));
         },
         "未能检测到完整的人脸", false, true},
        {"origin.jpg cannot be written (frontal)",
         [](MainWindowSetupTest& t) {
           QDir(t.folders_->downloadFolder()).removeRecursively();
           writeFileBytes(t.folders_->downloadFolder(), "a file where the folder belongs");
         },
         [](MainWindowProbe& p, MainWindowSetupTest& t) {
           p.openImage(t.picture("d.png", gradient(80, 60)));
         },
         "保存失败！", true, false},
        {"origin.jpg cannot be written (side)",
         [](MainWindowSetupTest& t) {
           engine_double::script().direction = 0;
           QDir(t.folders_->downloadFolder()).removeRecursively();
           writeFileBytes(t.folders_->downloadFolder(), "a file where the folder belongs");
         },
         [](MainWindowProbe& p, MainWindowSetupTest& t) {
           p.openImage(t.picture("e.png", gradient(80, 60)));
         },
         "保存失败！", true, false},
        {"unreadable side reply", [](MainWindowSetupTest&) {},
         [](MainWindowProbe& p, MainWindowSetupTest& t) {
           p.receiveSideFacePic(t.folders_->download("missing.png"));
         },
         "侧脸功能需联网使用", false, false},
    };
    for (const auto& road : roads) {
      init();
      // A picture was being edited: its steps must not survive.
      auto p = probe();
      p.history().insert(0, HistoryEntry{cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), {}});
      p.history().insert(1, HistoryEntry{cv::Mat(4, 4, CV_8UC3, cv::Scalar(4, 5, 6)), {}});
      p.historyMasks().insert(0, cv::Mat(4, 4, CV_8UC1, cv::Scalar(1)));
      for (MessageTips* old : p.window().findChildren<MessageTips*>()) delete old;
      road.arrange(*this);
      ScriptedDialogs dialogs(&ScriptedDialogs::acceptWarningsRejectStart);
      road.act(p, *this);

      QCOMPARE(folders_->exits, std::vector<int>{0});
      QVERIFY2(p.history().isEmpty(), road.name);
      QVERIFY(p.historyMasks().isEmpty());
      QCOMPARE(p.ui().wCanvas->workImage().size(), QSize(10, 10));
      QCOMPARE(p.ui().wCanvas->workImage().pixel(5, 5), qRgb(255, 255, 255));
      if (road.notice) {
        QCOMPARE(dialogs.classes(), QStringList{"PSDialog"});
        bool shown = false;
        for (MessageTips* tips : p.window().findChildren<MessageTips*>()) {
          for (QLabel* label : tips->findChildren<QLabel*>()) {
            shown = shown || label->text() == QString::fromUtf8(road.message);
          }
        }
        QVERIFY2(shown, road.name);
      } else {
        QCOMPARE(dialogs.classes(), (QStringList{"WarnDialog", "PSDialog"}));
        QVERIFY2(dialogs.seen.first().contains(QString::fromUtf8(road.message)),
                 qPrintable(dialogs.seen.first()));
      }
      QCOMPARE(QFileInfo(folders_->download("origin.jpg")).isFile(), road.originWritten);
    }
  }

  // The start screen after a failed set-up hands over a new picture, which is set up.
  void anAcceptedStartScreenOpensItsPicture() {
    engine_double::script().direction = -1;
    auto p = probe();
    const QString next = picture("next.png", gradient(120, 90));
    int warnings = 0;
    ScriptedDialogs dialogs([&](QDialog* d) {
      if (auto* start = qobject_cast<PSDialog*>(d)) {
        engine_double::script().direction = 1;
        start->picturePath = next;
        start->qrcodeID = QStringLiteral("Q7");
        return int(QDialog::Accepted);
      }
      ++warnings;
      return int(QDialog::Accepted);
    });
    p.openImage(picture("three_quarter.png", gradient(80, 60)));
    QCOMPARE(warnings, 1);
    QVERIFY(folders_->exits.empty());
    QCOMPARE(p.qrcodeID(), QStringLiteral("Q7"));
    QCOMPARE(p.historyKeys(), QList<int>{0});
    QCOMPARE(p.originMat().cols, 120);
  }

  // The section column keeps its scroll position between pictures: the set-up brings the
  // default section, button and caption, into view from either end of the column.
  void theDefaultSectionIsScrolledIntoView_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("scrolledToEnd");
    QTest::newRow("frontal, column at its end") << "front.png" << true;
    QTest::newRow("side, column at its start") << "p_side_1.png" << false;
  }
  void theDefaultSectionIsScrolledIntoView() {
    QFETCH(QString, name);
    QFETCH(bool, scrolledToEnd);
    auto p = probe();
    auto& ui = p.ui();
    window_->showNormal();
    window_->resize(1000, 520);
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QScrollBar* bar = ui.scrollArea_10->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 100);
    bar->setValue(scrolledToEnd ? bar->maximum() : 0);
    p.openImage(picture(name, gradient(120, 90)));
    const bool frontal = name == "front.png";
    QVERIFY((frontal ? ui.tBSection : ui.tBSection_9)->isChecked());
    QWidget* viewport = ui.scrollArea_10->viewport();
    for (QWidget* shown :
         {frontal ? static_cast<QWidget*>(ui.tBSection) : ui.tBSection_9,
          frontal ? static_cast<QWidget*>(ui.label_Section) : ui.label_Section_9}) {
      const QRect at(shown->mapTo(viewport, QPoint(0, 0)), shown->size());
      QVERIFY2(viewport->rect().contains(at), qPrintable(QString("%1 at y %2 of %3")
                                                             .arg(shown->objectName())
                                                             .arg(at.y())
                                                             .arg(viewport->height())));
    }
    window_->showMaximized();
  }

  // A reload while a card with edits is open: the old picture's edit is not committed.
  void aReloadDoesNotCommitTheOpenCard() {
    auto p = probe();
    p.openImage(picture("first.png", gradient(90, 60)));
    p.ui().Slider_lianxing_taiyangxue->setValue(30);
    QVERIFY(p.ui().BtnCard_lianxing->isChecked());
    p.openImage(picture("second.png", gradient(100, 70)));
    QCOMPARE(p.historyKeys(), QList<int>{0});
    QCOMPARE(p.originMat().cols, 100);
    QCOMPARE(p.ui().Slider_lianxing_taiyangxue->value(), 0);
  }
};

QTEST_MAIN(MainWindowSetupTest)
#include "MainWindowSetupTest.moc"
