// The window's frame on a virtual display: the normal size on the screen it is on, margins and
// maximise icons with their hover forms, dragging by the title bar only, the cursor over a
// disabled card. With the real engine on the astronaut: an edit saved as PNG through the save
// dialog and read back, the comparison page, and the maximised frame in Chinese and English,
// with screenshots of each.
#include <opencv2/imgproc.hpp>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "MainWindowProbe.h"
#include "NetworkState.h"
#include "RealEngineSupport.h"

namespace {

QImage iconImage(const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage(); }
QImage iconImage(const char* resource) { return iconImage(QIcon(QString::fromLatin1(resource))); }

}  // namespace

class WindowFrameTest : public QObject {
  Q_OBJECT
  QString skip_;
  QString photo_;
  QTemporaryDir work_;
  QTemporaryDir home_;
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;
  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  static QString shotFolder() {
    const QString folder = QStringLiteral(PELMAR_SHOT_DIR);
    QDir().mkpath(folder);
    return folder;
  }
  void shot(QWidget* w, const QString& name) {
    QTest::qWait(400);  // fold animations and repaints have ended
    QVERIFY(w->grab().save(shotFolder() + "/" + name));
  }
  // A mouse event delivered to the window itself, at a point of the window.
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button =
        type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButton(int(buttons));
    QMouseEvent event(type, at, window_->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &event);
  }
  QPoint centreOf(QWidget* w) { return w->mapTo(window_.get(), w->rect().center()); }
  void makeNormal() {
    if (window_->isMaximized() || window_->isFullScreen()) {
      QTest::mouseClick(probe().ui().pB_max, Qt::LeftButton);
    }
    QTRY_VERIFY(!window_->isMaximized());
  }

 private slots:
  void initTestCase() {
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
    QDir(home_.path()).mkpath("Pictures");
    skip_ = real_engine::prepare(work_, &photo_);
    QDir::setCurrent(work_.path());
    setMachineOnlineProbe([] { return false; });
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    setMachineOnlineProbe({});
  }

  // Two thirds of the screen, centred; margins and icons follow the state.
  void theNormalWindowAndItsIcons() {
    auto p = probe();
    QVERIFY(window_->isMaximized() || window_->isFullScreen());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const struct {
      QSize screen, normal;
    } sizes[] = {{{1366, 768}, {911, 512}}, {{1920, 1080}, {1280, 720}}};
    QSize expected;
    for (const auto& s : sizes) {
      if (s.screen == screen) expected = s.normal;
    }
    QVERIFY2(expected.isValid(), "run on a 1366x768 or 1920x1080 display");

    QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QTRY_COMPARE(window_->size(), expected);
    const QPoint centre = QRect(QPoint(0, 0), screen).center();
    QTRY_VERIFY((window_->frameGeometry().center() - centre).manhattanLength() <= 2);
    QCOMPARE(p.ui().verticalLayout->contentsMargins(), QMargins(9, 9, 9, 9));
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/fullW.png"));
    mouse(QEvent::MouseMove, centreOf(p.ui().pB_max), Qt::NoButton);
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/full_r.png"));
    mouse(QEvent::MouseMove, centreOf(p.ui().label_2), Qt::NoButton);
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/fullW.png"));

    QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QTRY_VERIFY(window_->isMaximized());
    QCOMPARE(p.ui().verticalLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/normalW.png"));
    mouse(QEvent::MouseMove, centreOf(p.ui().pB_max), Qt::NoButton);
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/max_r.png"));
    mouse(QEvent::MouseMove, centreOf(p.ui().label_2), Qt::NoButton);
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/normalW.png"));
  }

  // The title bar drags the window by the mouse's travel; its window buttons never do.
  void onlyTheTitleBarDragsTheWindow() {
    auto p = probe();
    makeNormal();
    window_->move(100, 80);
    QTRY_COMPARE(window_->pos(), QPoint(100, 80));
    // The handler looks at what is under the mouse after the move: it stays on the title bar.
    const QPoint delta(37, qMax(1, p.ui().widget_3->height() - 10));

    // On the close button: no drag, and the icon is left as it was.
    p.ui().pB_max->setIcon(QIcon(":/MainWindow/res/max_r.png"));
    const QPoint close = centreOf(p.ui().pB_close);
    mouse(QEvent::MouseButtonPress, close, Qt::LeftButton);
    QCOMPARE(p.pressPos(), close);
    mouse(QEvent::MouseMove, close + QPoint(1, 0), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(window_->pos(), QPoint(100, 80));
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/max_r.png"));

    // A right-button press moves nothing and keeps the left press's position.
    mouse(QEvent::MouseButtonPress, QPoint(300, 10), Qt::RightButton);
    QCOMPARE(p.pressPos(), close);

    // On the title bar: exactly the mouse's travel.
    QPoint at = p.ui().widget_3->mapTo(window_.get(), QPoint(200, 4));
    QVERIFY(window_->childAt(at) == p.ui().widget_3 ||
            p.ui().widget_3->isAncestorOf(window_->childAt(at)));
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + delta, Qt::LeftButton);
    QTRY_COMPARE(window_->pos(), QPoint(100, 80) + delta);
    QCOMPARE(iconImage(p.ui().pB_max->icon()), iconImage(":/MainWindow/res/fullW.png"));

    // Maximised, it never moves.
    QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QTRY_VERIFY(window_->isMaximized());
    const QPoint maxPos = window_->pos();
    at = p.ui().widget_3->mapTo(window_.get(), QPoint(200, 4));
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + delta, Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(window_->pos(), maxPos);
  }

  // Over a control of a disabled card the cursor forbids; over the card's frame it is the arrow.
  void theCursorOverADisabledCard() {
    auto p = probe();
    if (!window_->isMaximized()) QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    p.ui().wTool_2->setCurrentIndex(0);
    QTRY_VERIFY(window_->isMaximized());
    p.ui().BtnCard_lianxing->setChecked(true);
    QSlider* slider = p.ui().Slider_lianxing_taiyangxue;
    QWidget* frame = slider->parentWidget();
    while (frame != nullptr && !frame->objectName().startsWith("wTCCard")) {
      frame = frame->parentWidget();
    }
    QVERIFY(frame != nullptr);
    QVERIFY(slider->isVisible());
    frame->setEnabled(false);
    // The maximised layout settles asynchronously on X11: point at the slider once it is there.
    QTRY_COMPARE(window_->childAt(centreOf(slider)), static_cast<QWidget*>(slider));
    mouse(QEvent::MouseMove, centreOf(slider), Qt::NoButton);
    QCOMPARE(window_->cursor().shape(), Qt::ForbiddenCursor);
    const QPoint corner = frame->mapTo(window_.get(), QPoint(2, 2));
    QCOMPARE(window_->childAt(corner), frame);
    mouse(QEvent::MouseMove, corner, Qt::NoButton);
    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
    frame->setEnabled(true);
    mouse(QEvent::MouseMove, centreOf(slider), Qt::NoButton);
    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
  }

  // The astronaut edited, saved as PNG into the Pictures folder (no savePath.ini yet) and read
  // back; then the comparison page and the frame in both languages.
  void theAstronautEditedSavedAndCompared() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    auto p = probe();
    if (!window_->isMaximized()) QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    p.openImage(photo_);
    QVERIFY(folders_->exits.empty());
    QCOMPARE(p.faceDirection(), 1);
    p.ui().Slider_lianxing_taiyangxue->setValue(80);
    QVERIFY(!p.saved());
    const cv::Mat edited = p.workImage().clone();
    QVERIFY(cv::norm(edited, p.originMat(), cv::NORM_INF) > 0);

    QVERIFY(!QFile::exists(folders_->root() + "/bin/savePath.ini"));
    const QString pictures = home_.path() + "/Pictures/";
    QString road;
    ScriptedDialogs answers([&](QDialog* d) {
      if (QString::fromLatin1(d->metaObject()->className()) != "SaveDialog") return 0;
      road = d->findChild<QLineEdit*>("lineEdit_road")->text();
      d->findChild<QLineEdit*>("lineEdit_name")->setText("astronaut_edit");
      d->findChild<QComboBox*>("comboBox_name")->setCurrentText(".png");
      d->grab().save(shotFolder() + "/save_dialog_input.png");
      QTest::mouseClick(d->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
      d->grab().save(shotFolder() + "/save_dialog_success.png");
      return d->findChild<QStackedWidget*>("stackedWidget")->currentIndex() == 1 ? 1 : 0;
    });
    QTest::mouseClick(p.ui().pBSave, Qt::LeftButton);
    QCOMPARE(answers.classes(), QStringList{"SaveDialog"});
    QCOMPARE(road, pictures);
    QVERIFY(p.saved());
    const QImage back(pictures + "astronaut_edit.png");
    QCOMPARE(back.size(), QSize(edited.cols, edited.rows));
    QCOMPARE(cv::norm(MainWindow::imageToMat(back), edited, cv::NORM_INF), 0.0);

    // The comparison page from a photo and a silhouette black where the face is.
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
    QCOMPARE(p.compareOrigin().size(), QSize(photo.cols, photo.rows));
    shot(window_.get(), "comparison_page.png");
    QTest::mouseClick(p.ui().Btn_compare2_f, Qt::LeftButton);
    QCOMPARE(p.ui().stackedWidget_compare->currentIndex(), 0);

    // The maximised frame in Chinese, then in English with the slider's value kept.
    if (!window_->isMaximized()) QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QTRY_VERIFY(window_->isMaximized());
    shot(window_.get(), "frame_maximised_ch.png");
    QTranslator english;
    QVERIFY(english.load(":/translations/translations/PelMar_EN.qm"));
    QApplication::installTranslator(&english);
    p.changeLanguage(window_->size());
    QCOMPARE(p.ui().LineEdit_lianxing_taiyangxue->text(), QString("80"));
    QCOMPARE(p.captionOrigin()->text(), QString("Original"));
    QCOMPARE(p.ui().pBSave->text(), QString("Save"));
    shot(window_.get(), "frame_maximised_en.png");
    QApplication::removeTranslator(&english);
    p.changeLanguage(window_->size());
  }
};

QTEST_MAIN(WindowFrameTest)
#include "WindowFrameTest.moc"
