// The title bar and tool bar on the recording engine: their wiring, closing and going home with
// the unsaved warnings, undo's double click, saving through the save dialog (sizes, the working
// image rather than the canvas), hold-to-compare, the side-by-side comparison and its saved
// picture, and the language change.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>

#include "EngineDouble.h"
#include "LogCapture.h"
#include "MainWindowProbe.h"
#include "PSDialog.h"
#include "TouchHoldButton.h"
#include "WarnDialog.h"
#include "WindowTestPictures.h"

using window_test::sameMat;

namespace {

QImage gradient(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * 3 + y) % 256));
  }
  return picture;
}

QString className(QDialog* dialog) {
  return QString::fromLatin1(dialog->metaObject()->className());
}

// Saves through an open SaveDialog as the user would: name, type, "保存"; Accepted (as from the
// success page) only when the success page is shown.
int saveThrough(QDialog* dialog, const QString& name, const QString& suffix) {
  dialog->findChild<QLineEdit*>("lineEdit_name")->setText(name);
  dialog->findChild<QComboBox*>("comboBox_name")->setCurrentText(suffix);
  QTest::mouseClick(dialog->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
  return dialog->findChild<QStackedWidget*>("stackedWidget")->currentIndex() == 1
             ? QDialog::Accepted
             : QDialog::Rejected;
}

}  // namespace

class MainWindowToolbarTest : public QObject {
  Q_OBJECT
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;
  QString out_;  // the folder savePath.ini names
  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  QString picture(const QString& name, const QImage& image) {
    const QString path = folders_->root() + "/" + name;
    image.save(path);
    return path;
  }
  void load(const QString& name = "face.png", QSize size = QSize(90, 60)) {
    engine_double::reset();
    probe().openImage(picture(name, gradient(size.width(), size.height())));
    QVERIFY(probe().ui().BtnCard_lianxing->isChecked());
  }
  // An edit of the pilot card, committed.
  void edit(int value = 10) {
    probe().ui().Slider_lianxing_taiyangxue->setValue(value);
    probe().commitSliderEdits();
    QVERIFY(!probe().saved());
  }
  // timeCache.png: photo left, silhouette right (black in its left `blackColumns`, white after).
  void writeComparison(int width, int height, int blackColumns) {
    QImage picture(width, height, QImage::Format_RGB32);
    const int half = width / 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int sx = x - half;
        const int grey = sx < blackColumns ? 0 : 255;
        picture.setPixel(x, y, x < half ? qRgb(200, 60, 30) : qRgb(grey, grey, grey));
      }
    }
    QVERIFY(picture.save(folders_->download("timeCache.png")));
  }

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    folders_ = std::make_unique<WindowFolders>();
    out_ = folders_->root() + "/out/";
    QDir().mkpath(out_);
    QSettings ini(folders_->root() + "/bin/savePath.ini", QSettings::IniFormat);
    ini.setValue("savePath/name", out_);
    ini.sync();
    window_ = std::make_unique<MainWindow>();
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
  }
  void init() {
    folders_->exits.clear();
    QFile::remove(folders_->root() + "/bin/waterMark.ini");
    load();
    window_->showMaximized();
  }

  // The bar buttons not covered by a case of their own reach their handlers.
  void theOtherBarButtonsReachTheirHandlers() {
    auto p = probe();
    edit();
    {
      ScriptedDialogs no([](QDialog*) { return int(QDialog::Rejected); });
      QTest::mouseClick(p.ui().Btn_clean, Qt::LeftButton);
      QCOMPARE(no.classes(), QStringList{"WarnDialog"});
      QVERIFY(no.seen.first().contains("按钮将清空你之前所有的操作，确认要清理吗"));
    }
    window_seams::Durations quick;
    quick.buttonGuard = 1;
    window_seams::setDurations(quick);
    QTest::mouseClick(p.ui().Btn_undo, Qt::LeftButton);
    QCOMPARE(p.step(), 0);
    QTRY_VERIFY(p.ui().Btn_redo->isEnabled());
    QTest::mouseClick(p.ui().Btn_redo, Qt::LeftButton);
    QCOMPARE(p.step(), 1);
    QTRY_COMPARE(window_->cursor().shape(), Qt::ArrowCursor);
    window_seams::setDurations(window_seams::Durations());

    window_->showMaximized();
    QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QVERIFY(!window_->isMaximized());
    QCOMPARE(p.ui().verticalLayout->contentsMargins(), QMargins(9, 9, 9, 9));
    QTest::mouseClick(p.ui().pB_max, Qt::LeftButton);
    QVERIFY(window_->isMaximized());
    QCOMPARE(p.ui().verticalLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QTest::mouseClick(p.ui().pB_min, Qt::LeftButton);
    QVERIFY(window_->isMinimized());
    window_->showMaximized();
  }

  // Two clicks on the real undo button within its guard make one undo, with the wait cursor.
  void twoQuickUndoClicksMakeOneUndo() {
    window_seams::setDurations(window_seams::Durations());
    for (int value : {10, 20, 30}) {
      probe().ui().Slider_lianxing_taiyangxue->setValue(value);
      probe().commitSliderEdits();
    }
    QCOMPARE(probe().step(), 3);
    QVERIFY(probe().ui().Btn_undo->isEnabled());
    QTest::mouseClick(probe().ui().Btn_undo, Qt::LeftButton);
    QCOMPARE(window_->cursor().shape(), Qt::WaitCursor);
    QTest::mouseClick(probe().ui().Btn_undo, Qt::LeftButton);
    QCOMPARE(probe().step(), 2);
    QVERIFY(sameMat(probe().workImage(), probe().history().value(2).image));
    QTRY_VERIFY(probe().ui().Btn_undo->isEnabled());
    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(probe().ui().Btn_undo, Qt::LeftButton);
    QCOMPARE(probe().step(), 1);
    QTRY_COMPARE(window_->cursor().shape(), Qt::ArrowCursor);
  }

  // The undo and redo buttons stay locked for half a second after each use, not less.
  void theUndoAndRedoLocksLastHalfASecond() {
    window_seams::setDurations(window_seams::Durations());
    QCOMPARE(window_seams::Durations().buttonGuard, 500);
    for (int value : {10, 20, 30}) {
      probe().ui().Slider_lianxing_taiyangxue->setValue(value);
      probe().commitSliderEdits();
    }
    auto p = probe();
    for (QPushButton* button : {p.ui().Btn_undo, p.ui().Btn_redo}) {
      // Two steps back first, so that redo has somewhere to go after its lock.
      if (button == p.ui().Btn_redo) p.undoStep();
      QTRY_VERIFY(button->isEnabled());
      QElapsedTimer clock;
      clock.start();
      QTest::mouseClick(button, Qt::LeftButton);
      QVERIFY(!button->isEnabled());
      QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 3000);
      // A coarse timer may fire up to 5 % early.
      QVERIFY2(clock.elapsed() >= 475, qPrintable(QString::number(clock.elapsed())));
    }
  }

  void closeAsksOnlyWhenUnsaved() {
    const struct {
      const char* name;
      std::function<void(MainWindowProbe&)> change;
      int answer;
      bool asked;
      bool closes;
    } cases[] = {
        {"saved", [](MainWindowProbe& p) { p.saved() = true; }, QDialog::Rejected, false, true},
        {"slider, cancelled", [this](MainWindowProbe&) { edit(); }, QDialog::Rejected, true, false},
        {"brush only, cancelled",
         [](MainWindowProbe& p) {
           p.saved() = true;
           p.brushSize() = 5;
           p.manualDraw({QPoint(10, 10), QPoint(12, 10)}, 4);
         },
         QDialog::Rejected, true, false},
        {"slider, confirmed", [this](MainWindowProbe&) { edit(); }, QDialog::Accepted, true, true},
    };
    for (const auto& c : cases) {
      load();
      window_->show();
      auto p = probe();
      c.change(p);
      bool dimmed = false;
      ScriptedDialogs answers([&](QDialog*) {
        dimmed = p.overlay()->isVisible() && p.overlay()->size() == window_->size();
        return c.answer;
      });
      QTest::mouseClick(p.ui().pB_close, Qt::LeftButton);
      QCOMPARE(answers.seen.size(), c.asked ? 1 : 0);
      if (c.asked) {
        QVERIFY2(answers.seen.first().startsWith("WarnDialog:"), c.name);
        QVERIFY2(answers.seen.first().contains("当前图像并未保存，是否确定要关闭软件？"), c.name);
        QVERIFY2(dimmed, c.name);
      }
      QVERIFY2(p.overlay()->isHidden(), c.name);
      QCOMPARE(window_->isVisible(), !c.closes);
    }
    window_->show();
  }

  // A save holds the picture as it was: every later change of the working image makes close
  // and home ask again.
  void everyChangeAfterASaveAsksAtCloseAndHome() {
    auto accept = [](std::function<void()> act) {
      ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
      act();
    };
    const struct {
      const char* name;
      std::function<void(MainWindowProbe&)> before;  // before the save
      std::function<void(MainWindowProbe&)> change;  // after it
    } cases[] = {
        {"a slider move", [](MainWindowProbe&) {},
         [](MainWindowProbe& p) { p.ui().Slider_lianxing_taiyangxue->setValue(20); }},
        {"a brush stroke", [](MainWindowProbe& p) { p.brushSize() = 5; },
         [](MainWindowProbe& p) {
           p.manualDraw({QPoint(10, 10), QPoint(12, 10)}, 4);
         }},
        {"the one-click spot removal",
         [](MainWindowProbe& p) {
           p.ui().BtnCard_quban->click();
           p.lastQubanClick() = -1;
         },
         [](MainWindowProbe& p) { p.ui().Btn_qubanAuto->click(); }},
        {"undo", [this](MainWindowProbe&) { edit(); }, [](MainWindowProbe& p) { p.undoStep(); }},
        {"redo",
         [this](MainWindowProbe& p) {
           edit();
           p.undoStep();
         },
         [](MainWindowProbe& p) { p.redoStep(); }},
        {"clear all", [this](MainWindowProbe&) { edit(); },
         [accept](MainWindowProbe& p) { accept([&p] { p.clearAllSteps(); }); }},
        // The strokes were saved; the reset takes them back.
        {"a reset that takes back brush strokes",
         [](MainWindowProbe& p) {
           p.ui().BtnCard_quban->click();
           p.ui().BtnAM_qubanM->setChecked(true);
           p.brushSize() = 5;
           p.manualDraw({QPoint(10, 10), QPoint(12, 10)}, 4);
         },
         [accept](MainWindowProbe& p) { accept([&p] { p.ui().BtnReset_quban->click(); }); }},
    };
    for (const auto& c : cases) {
      load();
      auto p = probe();
      c.before(p);
      p.saved() = true;
      const cv::Mat saved = p.workImage().clone();
      c.change(p);
      QVERIFY2(!sameMat(p.workImage(), saved), c.name);
      const struct {
        QAbstractButton* button;
        const char* question;
      } exits[] = {{p.ui().pB_close, "当前图像并未保存，是否确定要关闭软件？"},
                   {p.ui().Btn_home, "当前图像并未保存，是否确定要返回首页？"}};
      for (const auto& e : exits) {
        ScriptedDialogs no([](QDialog*) { return int(QDialog::Rejected); });
        e.button->click();
        QVERIFY2(no.seen.size() == 1, c.name);
        QVERIFY2(no.seen.first().contains(QString::fromUtf8(e.question)), c.name);
        QVERIFY2(window_->isVisible(), c.name);
        QVERIFY2(folders_->exits.empty(), c.name);
      }
    }
  }

  void homeWarnsCancelsOrRunsTheStartScreen() {
    // Unsaved and cancelled: nothing changes.
    edit();
    auto p = probe();
    p.setCanvasView(1.3f, QPoint(4, 5));
    const QList<int> keys = p.historyKeys();
    const cv::Mat work = p.workImage().clone();
    const QImage shown = p.ui().wCanvas->workImage();
    {
      ScriptedDialogs no([](QDialog*) { return int(QDialog::Rejected); });
      QTest::mouseClick(p.ui().Btn_home, Qt::LeftButton);
      QCOMPARE(no.classes(), QStringList{"WarnDialog"});
      QVERIFY(no.seen.first().contains("当前图像并未保存，是否确定要返回首页？"));
    }
    QCOMPARE(p.historyKeys(), keys);
    QVERIFY(sameMat(p.workImage(), work));
    QCOMPARE(p.ui().wCanvas->workImage(), shown);
    QCOMPARE(p.canvasScale(), 1.3f);
    QVERIFY(p.overlay()->isHidden());
    QVERIFY(folders_->exits.empty());

    // Saved: straight to the start screen; rejected there, PelMar ends with 0.
    p.saved() = true;
    {
      ScriptedDialogs start(&ScriptedDialogs::acceptWarningsRejectStart);
      QTest::mouseClick(p.ui().Btn_home, Qt::LeftButton);
      QCOMPARE(start.classes(), QStringList{"PSDialog"});
    }
    QCOMPARE(folders_->exits, std::vector<int>{0});
    QVERIFY(p.history().isEmpty());

    // Accepted: its picture is opened with its transfer id, the frame margin at 0.
    load();
    edit();
    const QString next = picture("next.png", gradient(70, 50));
    {
      ScriptedDialogs answers([&](QDialog* d) {
        if (auto* start = qobject_cast<PSDialog*>(d)) {
          start->picturePath = next;
          start->qrcodeID = "qr-7";
        }
        return int(QDialog::Accepted);
      });
      QTest::mouseClick(p.ui().Btn_home, Qt::LeftButton);
      QCOMPARE(answers.classes(), (QStringList{"WarnDialog", "PSDialog"}));
    }
    QCOMPARE(p.qrcodeID(), QString("qr-7"));
    QCOMPARE(p.originMat().cols, 70);
    QCOMPARE(p.historyKeys(), QList<int>{0});
    QVERIFY(p.overlay()->isHidden());
    QCOMPARE(p.ui().verticalLayout->contentsMargins(), QMargins(0, 0, 0, 0));
  }

  // What is saved: the working image (never the canvas's preview), at the full size only when
  // the picture was kept at its full size.
  void saveWritesTheWorkingImageAtItsSavedSize() {
    const struct {
      const char* file;
      QSize opened;
      QSize saved;
    } roads[] = {{"big_front_01.png", {4000, 3000}, {4000, 3000}},
                 {"big.png", {4000, 3000}, {1632, 1224}},
                 {"small.png", {90, 60}, {90, 60}}};
    for (const auto& road : roads) {
      load(road.file, road.opened);
      edit();
      auto p = probe();
      // The canvas shows something no step holds (as the mirror preview does).
      p.ui().wCanvas->setWorkImage(gradient(20, 20));
      const QString name = QString("saved_%1").arg(road.saved.width());
      ScriptedDialogs answers([&](QDialog* d) {
        return className(d) == "SaveDialog" ? saveThrough(d, name, ".bmp") : 0;
      });
      p.saveImage();
      QCOMPARE(answers.classes(), QStringList{"SaveDialog"});
      QVERIFY(p.saved());
      QVERIFY(p.overlay()->isHidden());
      const QImage back(out_ + name + ".bmp");
      QCOMPARE(back.size(), road.saved);
      if (road.saved == QSize(p.workImage().cols, p.workImage().rows)) {
        QVERIFY2(sameMat(MainWindow::imageToMat(back), p.workImage()), road.file);
      }
    }
  }

  // PNG and BMP give back the working image exactly; a rejected dialog leaves it unsaved.
  void savedFilesReadBackExactly() {
    edit(25);
    auto p = probe();
    for (const char* suffix : {".png", ".bmp"}) {
      ScriptedDialogs answers([&](QDialog* d) { return saveThrough(d, "exact", suffix); });
      p.saved() = false;
      p.saveImage();
      QVERIFY(p.saved());
      QVERIFY(sameMat(MainWindow::imageToMat(QImage(out_ + "exact" + suffix)), p.workImage()));
    }
    p.saved() = false;
    ScriptedDialogs cancel([](QDialog*) { return int(QDialog::Rejected); });
    p.saveImage();
    QVERIFY(!p.saved());
  }

  // "打开新图片" after saving goes to the start screen; rejected there, PelMar ends.
  void openNewAfterSavingRunsTheStartScreen() {
    edit();
    auto p = probe();
    ScriptedDialogs answers([&](QDialog* d) {
      if (className(d) != "SaveDialog") return int(QDialog::Rejected);
      saveThrough(d, "then_new", ".png");
      QTest::mouseClick(d->findChild<QPushButton*>("Btn_new"), Qt::LeftButton);
      return d->result();
    });
    p.saveImage();
    QCOMPARE(answers.classes(), (QStringList{"SaveDialog", "PSDialog"}));
    QCOMPARE(folders_->exits, std::vector<int>{0});
    QVERIFY(QFile::exists(out_ + "then_new.png"));
  }

  // Holding compare shows the unedited picture at the kept zoom and scroll, by mouse or touch.
  void holdToCompareKeepsTheView() {
    edit(40);
    auto p = probe();
    GraphicCanvas* canvas = p.ui().wCanvas;
    p.setCanvasView(1.0f, QPoint());
    p.renderHistoryStep();
    const double fitted = canvas->currentScale();
    p.setCanvasView(1.5f, QPoint(6, 4));
    p.renderHistoryStep();
    const int h = canvas->horizontalScrollBar()->value();
    const int v = canvas->verticalScrollBar()->value();
    auto* button = qobject_cast<TouchHoldButton*>(p.ui().Btn_compare);
    QVERIFY(button != nullptr);
    const std::function<void()> holds[][2] = {
        {[&] { QTest::mousePress(button, Qt::LeftButton); },
         [&] { QTest::mouseRelease(button, Qt::LeftButton); }},
        {[&] { emit button->touchBegin(); }, [&] { emit button->touchEnd(); }},
    };
    for (const auto& hold : holds) {
      hold[0]();
      QVERIFY(sameMat(MainWindow::imageToMat(canvas->workImage()), p.originMat()));
      QVERIFY(qAbs(canvas->currentScale() / fitted - 1.5) < 1e-3);
      QCOMPARE(canvas->horizontalScrollBar()->value(), h);
      QCOMPARE(canvas->verticalScrollBar()->value(), v);
      hold[1]();
      QVERIFY(sameMat(MainWindow::imageToMat(canvas->workImage()), p.workImage()));
      QVERIFY(qAbs(canvas->currentScale() / fitted - 1.5) < 1e-3);
      QCOMPARE(canvas->horizontalScrollBar()->value(), h);
      QCOMPARE(canvas->verticalScrollBar()->value(), v);
    }
    QVERIFY(!sameMat(p.originMat(), p.workImage()));
  }

  void sideBySideOpensOnceAndLeavesAtZoomOne() {
    edit();
    writeComparison(121, 80, 1000);
    auto p = probe();
    p.ui().Btn_compare2->setEnabled(true);
    p.ui().Btn_compare2->click();
    QVERIFY(p.ui().wTool_2->isHidden());
    QVERIFY(p.ui().Btn_compare->isHidden());
    QCOMPARE(p.ui().stackedWidget_compare->currentIndex(), 1);
    QCOMPARE(p.ui().wCanvas_2->workImage().size(), QSize(60, 80));
    QCOMPARE(p.ui().wCanvas_3->workImage().size(), QSize(60, 80));
    QCOMPARE(p.compareOrigin(), p.ui().wCanvas_2->workImage());
    QCOMPARE(p.compareEdited(), p.ui().wCanvas_3->workImage());
    const QPoint corner(p.ui().wCanvas_2->width() - 85, p.ui().wCanvas_2->height() - 40);
    QCOMPARE(p.captionEdited()->pos(), corner);

    // A second click changes nothing, though the comparison picture did.
    writeComparison(41, 30, 1000);
    p.ui().Btn_compare2->click();
    QCOMPARE(p.ui().wCanvas_2->workImage().size(), QSize(60, 80));

    // The halves zoom together, without echo: the follower emits nothing of its own.
    GraphicCanvas* left = p.ui().wCanvas_2;
    GraphicCanvas* right = p.ui().wCanvas_3;
    QSignalSpy echoes(left, &GraphicCanvas::signalScaleChanged);
    QSignalSpy moves(right, &GraphicCanvas::signalScaleChanged);
    const double leftBefore = left->currentScale();
    QWheelEvent wheel(QPointF(20, 20), right->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(right->viewport(), &wheel);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(echoes.count(), 0);
    QVERIFY(left->currentScale() > leftBefore * 1.05);
    // zoomTo fits a rectangle into the view, which keeps a margin of 2 pixels on each side.
    QVERIFY(qAbs(left->currentScale() / right->currentScale() - 1) < 5.0 / left->width());
    QCOMPARE(left->horizontalScrollBar()->value(), right->horizontalScrollBar()->value());

    p.setCanvasView(1.7f, QPoint(3, 3));
    QTest::mouseClick(p.ui().Btn_compare2_f, Qt::LeftButton);
    QVERIFY(!p.ui().wTool_2->isHidden());
    QVERIFY(!p.ui().Btn_compare->isHidden());
    QCOMPARE(p.ui().stackedWidget_compare->currentIndex(), 0);
    QCOMPARE(p.canvasScale(), 1.0f);
    QVERIFY(sameMat(MainWindow::imageToMat(p.ui().wCanvas->workImage()), p.workImage()));
  }

  // The maximise toggle during the comparison shows both halves again, captions at the corner.
  void theToggleKeepsTheComparisonShown() {
    edit();
    writeComparison(121, 80, 1000);
    auto p = probe();
    p.ui().Btn_compare2->setEnabled(true);
    p.ui().Btn_compare2->click();
    for (int round = 0; round < 2; ++round) {
      p.ui().wCanvas_2->fillCanvas(Qt::red);
      p.ui().wCanvas_3->fillCanvas(Qt::red);
      const bool restoring = window_->isMaximized();
      p.toggleMaximized();
      QCOMPARE(p.ui().wCanvas_2->workImage(), p.compareOrigin());
      QCOMPARE(p.ui().wCanvas_3->workImage(), p.compareEdited());
      const QPoint corner(p.ui().wCanvas_2->width() - (restoring ? 80 : 85),
                          p.ui().wCanvas_2->height() - 40);
      QCOMPARE(p.captionOrigin()->pos(), corner);
      QCOMPARE(p.captionEdited()->pos(), corner);
      QCOMPARE(p.canvasScale(), 1.0f);
    }
    QTest::mouseClick(p.ui().Btn_compare2_f, Qt::LeftButton);
  }

  // Unreadable or too narrow comparison pictures stop before anything is drawn.
  void aComparisonWithoutTwoHalvesStops() {
    auto p = probe();
    writeComparison(121, 80, 1000);
    p.buildSideBySideCompare();
    const QImage before = p.compareOrigin();
    for (int width : {1, 0}) {
      if (width == 0) {
        QFile::remove(folders_->download("timeCache.png"));
      } else {
        writeComparison(width, 50, 1000);
      }
      p.buildSideBySideCompare();
      QCOMPARE(p.compareOrigin(), before);
      QCOMPARE(p.ui().wCanvas_2->workImage(), before);
    }
  }

  // A missing waterMark.ini is written with the default text, which is then tiled.
  void theWatermarkComesFromItsFile() {
    auto p = probe();
    const QString ini = folders_->root() + "/bin/waterMark.ini";
    QVERIFY(!QFile::exists(ini));
    pelmar::test::LogCapture log;
    QCOMPARE(p.readWaterMarkText(), QString("仅供参考"));
    QVERIFY(log.hasExact(google::GLOG_ERROR, "There isn't waterMark.ini !"));
    QVERIFY(QFile::exists(ini));
    QSettings stored(ini, QSettings::IniFormat);
    stored.setIniCodec("UTF-8");
    QCOMPARE(stored.value("WaterMark/name").toString(), QString("仅供参考"));

    // An empty text: no watermark at all; the photo half stays as it was.
    stored.setValue("WaterMark/name", "");
    stored.sync();
    writeComparison(121, 80, 1000);
    p.buildSideBySideCompare();
    const cv::Mat shown = MainWindow::imageToMat(p.compareOrigin());
    QCOMPARE(cv::countNonZero(shown.reshape(1) !=
                              cv::Mat(shown.size(), CV_8UC3, cv::Scalar(30, 60, 200)).reshape(1)),
             0);
  }

  // The saved comparison: both halves with a white gap of 20 pixels between them.
  void theSavedComparisonJoinsBothHalves() {
    edit();
    writeComparison(201, 120, 1000);
    auto p = probe();
    p.buildSideBySideCompare();
    ScriptedDialogs answers([&](QDialog* d) { return saveThrough(d, "compare", ".png"); });
    p.saved() = false;
    QTest::mouseClick(p.ui().Btn_compare_save, Qt::LeftButton);
    QCOMPARE(answers.classes(), QStringList{"SaveDialog"});
    QVERIFY(!p.saved());  // the comparison is not the edited picture
    const QImage joined(out_ + "compare.png");
    QCOMPARE(joined.size(), QSize(220, 120));
    for (int y = 0; y < 120; ++y) {
      for (int x = 100; x < 120; ++x) QCOMPARE(joined.pixel(x, y), qRgb(255, 255, 255));
    }
    QCOMPARE(joined.pixel(0, 0), p.compareOrigin().pixel(0, 0));
    QCOMPARE(joined.pixel(120, 0), p.compareEdited().pixel(0, 0));
  }

  // The language change puts the value of each moved slider back into its line edit.
  void aLanguageChangeKeepsTheSliderTexts() {
    auto p = probe();
    p.ui().Slider_lianxing_taiyangxue->setValue(25);
    QCOMPARE(p.ui().LineEdit_lianxing_taiyangxue->text(), QString("25"));
    const QSize size(900, 600);
    p.changeLanguage(size);
    QCOMPARE(p.ui().LineEdit_lianxing_taiyangxue->text(), QString("25"));
    QCOMPARE(p.ui().Slider_lianxing_taiyangxue->value(), 25);
    QCOMPARE(p.captionOrigin()->text(), QString("原图"));
    for (QLineEdit* edit : p.ui().widget_4->findChildren<QLineEdit*>()) {
      if (edit == p.ui().LineEdit_lianxing_taiyangxue) continue;
      if (!edit->objectName().startsWith("LineEdit_lianxing")) continue;
      QCOMPARE(edit->text(), QString("0"));
    }
  }

  // The form's texts leave the window's title alone: "珀玛" after a language change and after
  // a new picture from the start screen, translated where a translation gives one.
  void theTitleStaysThePrograms() {
    struct TitleTranslator : QTranslator {
      QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QObject") == 0 && QString::fromUtf8(source) == "珀玛") {
          return QStringLiteral("PelMar");
        }
        return QString();
      }
      bool isEmpty() const override { return false; }
    };
    auto p = probe();
    p.changeLanguage(window_->size());
    QCOMPARE(window_->windowTitle(), QString("珀玛"));

    p.saved() = true;
    const QString next = picture("titled.png", gradient(70, 50));
    {
      ScriptedDialogs answers([&](QDialog* d) {
        if (auto* start = qobject_cast<PSDialog*>(d)) start->picturePath = next;
        return int(QDialog::Accepted);
      });
      QTest::mouseClick(p.ui().Btn_home, Qt::LeftButton);
      QCOMPARE(answers.classes(), QStringList{"PSDialog"});
    }
    QCOMPARE(p.originMat().cols, 70);
    QCOMPARE(window_->windowTitle(), QString("珀玛"));

    TitleTranslator english;
    QCoreApplication::installTranslator(&english);
    p.changeLanguage(window_->size());
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(window_->windowTitle(), QString("PelMar"));
    p.changeLanguage(window_->size());
    QCOMPARE(window_->windowTitle(), QString("珀玛"));
  }

  // The settings dialog's language signal reaches the window while it runs; accepted, the
  // window gets its size back.
  void theSettingsDialogChangesTheLanguage() {
    auto p = probe();
    p.ui().Slider_lianxing_taiyangxue->setValue(25);
    window_->showNormal();
    window_->resize(800, 500);
    const QSize before = window_->size();
    bool dimmed = false;
    ScriptedDialogs answers([&](QDialog* d) {
      if (className(d) != "GeneralSettingDialog") return int(QDialog::Accepted);
      dimmed = p.overlay()->isVisible();
      window_->resize(700, 450);
      QMetaObject::invokeMethod(d, "sigChangeLanguage");
      return int(QDialog::Accepted);
    });
    QTest::mouseClick(p.ui().pB_setting, Qt::LeftButton);
    // Its own start-up may first report a missing update configuration.
    QVERIFY(answers.classes().contains("GeneralSettingDialog"));
    QVERIFY(dimmed);
    QVERIFY(p.overlay()->isHidden());
    QCOMPARE(window_->size(), before);
    QCOMPARE(p.ui().LineEdit_lianxing_taiyangxue->text(), QString("25"));
    window_->showMaximized();
  }
};

QTEST_MAIN(MainWindowToolbarTest)
#include "MainWindowToolbarTest.moc"
