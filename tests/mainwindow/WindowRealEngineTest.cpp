// The window with the real engine and the real models on the astronaut photo: the face set up
// (landmarks and parsing mask in step 0, frontal, default card open), the face-shape slider
// moved and committed, then undo and redo. Screenshots after the set-up and after the undo.
#include <opencv2/imgproc.hpp>

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QtTest>

#include "FaceModelSet.h"
#include "GraphicCanvas.h"
#include "ImageConversion.h"
#include "MainWindowProbe.h"
#include "RealEngineSupport.h"
#include "WindowTestPictures.h"

using window_test::changedPixels;

class WindowRealEngineTest : public QObject {
  Q_OBJECT
  RealEngineSetup setup_;
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  void shot(MainWindow& w, const QString& name) {
    QVERIFY(real_engine::shot(w, QStringLiteral(PELMAR_SHOT_DIR), name));
  }
  // The canvas holds and shows exactly `picture`, and the restore brush paints it.
  static void shownOnCanvas(MainWindowProbe& p, const cv::Mat& picture) {
    const QImage expected = mainwindow::matToImage(picture);
    GraphicCanvas& canvas = *p.ui().wCanvas;
    QCOMPARE(canvas.workImage(), expected);
    QCOMPARE(canvas.restoreTexture(), expected);
    const QGraphicsPixmapItem* shown = nullptr;
    for (QGraphicsItem* item : canvas.scene()->items())
      if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item)) shown = pixmap;
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->pixmap().toImage().convertToFormat(QImage::Format_RGB32), expected);
  }

 private slots:
  void initTestCase() {
    setup_.prepare();
    if (!setup_.skip.isEmpty()) return;
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    RealEngineSetup::finish();
  }

  void theAstronautIsSetUpEditedUndoneAndRedone() {
    if (!setup_.skip.isEmpty()) QSKIP(qPrintable(setup_.skip));
    MainWindow& w = *window_;
    MainWindowProbe p(w);
    p.openImage(setup_.photo);
    QVERIFY(folders_->exits.empty());
    QCOMPARE(p.historyKeys(), QList<int>{0});
    QCOMPARE(p.faceDirection(), 1);
    QCOMPARE(int(p.history().value(0).landmarks.size()), 134);
    const cv::Mat mask = p.historyMasks().value(0);
    QCOMPARE(mask.size(), p.originMat().size());
    QVERIFY(size_t(cv::countNonZero(mask)) > mask.total() / 20);  // the face's parts are labelled
    // The face origin.jpg's picture is parsed on was found beside the loaded picture's, on
    // another thread: step 0 holds what the models give when run one after the other.
    {
      FaceModelSet sequential;
      QVERIFY(sequential.init((setup_.work.path() + "/models").toStdString()));
      std::vector<cv::Point2d> points;
      cv::Mat expectedMask;
      QVERIFY(sequential.getLargestFaceLandmarks(p.loadedMat(), points));
      QVERIFY(sequential.getSegMaskNcnn(p.originMat(), expectedMask));
      QVERIFY(p.originLandmarks() == points);
      QVERIFY(p.history().value(0).landmarks == points);
      QCOMPARE(expectedMask.size(), mask.size());
      QCOMPARE(cv::countNonZero(mask != expectedMask), 0);
    }
    QVERIFY(p.ui().BtnCard_lianxing->isChecked());
    QCOMPARE(p.ui().wCanvas->workImage().size(), QSize(p.originMat().cols, p.originMat().rows));
    shot(w, "real_engine_after_setup.png");

    p.ui().Slider_lianxing_taiyangxue->setValue(80);
    const cv::Mat edited = p.workImage().clone();
    QVERIFY(changedPixels(edited, p.originMat()) > 100);
    // Opening the eyes card commits the face-shape edit as step 1.
    QTest::mouseClick(p.ui().BtnCard_yanjing, Qt::LeftButton);
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1}));
    QCOMPARE(changedPixels(p.history().value(1).image, edited), 0);
    QVERIFY(p.ui().Btn_undo->isEnabled());

    p.undoStep();
    QCOMPARE(p.step(), 0);
    QCOMPARE(changedPixels(p.workImage(), p.originMat()), 0);
    shownOnCanvas(p, p.originMat());
    QTRY_VERIFY(p.ui().Btn_redo->isEnabled());
    shot(w, "real_engine_after_undo.png");

    p.redoStep();
    QCOMPARE(p.step(), 1);
    QCOMPARE(changedPixels(p.workImage(), edited), 0);
    shownOnCanvas(p, edited);
    QTRY_COMPARE(w.cursor().shape(), Qt::ArrowCursor);
  }
};

QTEST_MAIN(WindowRealEngineTest)
#include "WindowRealEngineTest.moc"
