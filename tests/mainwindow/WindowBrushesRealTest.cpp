// Brush strokes on the real canvas with the real engine and models on the astronaut: a
// face-slimming drag, a blemish click, a buffing brush stroke and its eraser, each changing the
// picture only where the pointer went; undo then gives back each stored step byte for byte.
// A screenshot after each stroke.
#include <opencv2/imgproc.hpp>

#include <QtTest>

#include "CanvasTestSupport.h"
#include "MainWindowProbe.h"
#include "RealEngineSupport.h"
#include "WindowTestPictures.h"

using window_test::sameMat;

namespace {

cv::Mat changedMask(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  cv::Mat grey;
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  return grey > 0;
}

// Changed pixels that lie outside every disc of `radius` around the points.
int changedOutside(const cv::Mat& changed, const std::vector<cv::Point>& centres, int radius) {
  cv::Mat allowed = cv::Mat::zeros(changed.size(), CV_8UC1);
  for (const cv::Point& c : centres) cv::circle(allowed, c, radius, 255, -1);
  cv::Mat outside;
  cv::bitwise_and(changed, ~allowed, outside);
  return cv::countNonZero(outside);
}

}  // namespace

class WindowBrushesRealTest : public QObject {
  Q_OBJECT
  RealEngineSetup setup_;
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  void shot(const QString& name) {
    QVERIFY(real_engine::shot(*window_, QStringLiteral(PELMAR_SHOT_DIR), name));
  }

  // A close-up beside the window shot: before | after | changed pixels in white, 3x enlarged,
  // around `centre`, with the pointer's points marked in the after picture.
  void closeUp(const QString& name, const cv::Mat& before, const cv::Mat& after,
               const std::vector<cv::Point>& pointer, int half) {
    cv::Point centre(0, 0);
    for (const cv::Point& c : pointer) centre += c;
    centre /= int(pointer.size());
    const cv::Rect box = cv::Rect(centre.x - half, centre.y - half, 2 * half, 2 * half) &
                         cv::Rect(0, 0, before.cols, before.rows);
    cv::Mat marked = after.clone();
    for (const cv::Point& c : pointer) cv::circle(marked, c, 2, cv::Scalar(255, 255, 0), -1);
    cv::Mat changed;
    cv::cvtColor(changedMask(before, after), changed, cv::COLOR_GRAY2BGR);
    cv::Mat row;
    cv::hconcat(std::vector<cv::Mat>{before(box), marked(box), changed(box)}, row);
    cv::resize(row, row, cv::Size(), 3, 3, cv::INTER_NEAREST);
    const QString folder = QStringLiteral(PELMAR_SHOT_DIR);
    QVERIFY(MainWindow::matToImage(row).save(folder + "/" + name));
  }

  // The viewport point over picture point (x, y) of the editing canvas.
  QPoint over(const cv::Point& picture) {
    GraphicCanvas& canvas = *MainWindowProbe(*window_).ui().wCanvas;
    const QPointF scene = pixmapItem(canvas)->mapToScene(QPointF(picture.x + 0.5, picture.y + 0.5));
    return canvas.mapFromScene(scene);
  }

  // A stroke through the picture points with the left button held.
  void stroke(const std::vector<cv::Point>& points) {
    GraphicCanvas& canvas = *MainWindowProbe(*window_).ui().wCanvas;
    press(canvas, over(points.front()));
    for (const cv::Point& p : points) moveHolding(canvas, over(p), Qt::LeftButton);
    release(canvas, over(points.back()));
  }

 private slots:
  void initTestCase() {
    setup_.prepare();
    if (!setup_.skip.isEmpty()) return;
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    RealEngineSetup::finish();
  }

  void strokesChangeOnlyWhereThePointerWentAndUndoGivesTheStepsBack() {
    if (!setup_.skip.isEmpty()) QSKIP(qPrintable(setup_.skip));
    MainWindowProbe p(*window_);
    auto& ui = p.ui();
    p.openImage(setup_.photo);
    QCOMPARE(p.faceDirection(), 1);
    const cv::Mat origin = p.workImage().clone();
    const LandmarkList marks = p.history().value(0).landmarks;
    QCOMPARE(int(marks.size()), 134);
    const cv::Point nose(int(marks[54].x), int(marks[54].y));
    const cv::Point jaw(int(marks[8].x), int(marks[8].y));
    const cv::Point cheek = (nose + jaw) / 2;
    const cv::Point otherCheek = nose + (nose - cheek);

    // Face slimming, manual: a drag from the jaw line towards the nose.
    ui.BtnCard_shoulian->click();
    ui.BtnAM_shoulianM->setChecked(true);
    p.brushSize() = 40.0f;
    p.brushStrength() = 80.0f;
    const cv::Point dragTo = jaw + (nose - jaw) * 0.25;
    stroke({jaw, (jaw + dragTo) / 2, dragTo});
    const cv::Mat slimmed = p.workImage().clone();
    const cv::Mat slimChanged = changedMask(origin, slimmed);
    QVERIFY2(cv::countNonZero(slimChanged) > 200, "the drag moved the contour");
    QCOMPARE(changedOutside(slimChanged, {jaw}, 42), 0);
    QVERIFY(p.workLandmarks() != marks);
    shot("brushes_face_slim_drag.png");
    closeUp("brushes_face_slim_drag_closeup.png", origin, slimmed, {jaw, dragTo}, 60);

    // A blemish click on the cheek (opening the card commits the drag as step 1).
    ui.tBSection_2->click();  // the skin section, so that the shots show its cards
    ui.BtnCard_quban->click();
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1}));
    ui.BtnAM_qubanM->setChecked(true);
    ui.Slider_qubanBrushSize->setValue(12);
    QCOMPARE(p.brushSize(), 12.0f);
    stroke({cheek});
    const cv::Mat spotted = p.workImage().clone();
    const cv::Mat spotChanged = changedMask(slimmed, spotted);
    QVERIFY2(cv::countNonZero(spotChanged) > 20, "the spot was inpainted");
    QCOMPARE(changedOutside(spotChanged, {cheek}, 13), 0);
    shot("brushes_blemish_click.png");
    closeUp("brushes_blemish_click_closeup.png", slimmed, spotted, {cheek}, 40);

    // Skin buffing with the brush across the other cheek (step 2 is the blemish).
    ui.BtnCard_mopi->click();
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1, 2}));
    ui.BtnAM_mopiM->setChecked(true);
    ui.Slider_mopiBrushStrength->setValue(90);
    ui.Slider_mopiBrushSize->setValue(15);
    QCOMPARE(ui.wCanvas->brushRadius(), 15);
    std::vector<cv::Point> path;
    for (int i = 0; i <= 8; ++i) path.push_back(otherCheek + cv::Point(i * 6 - 24, i * 2 - 8));
    stroke(path);
    const cv::Mat buffed = p.workImage().clone();
    const cv::Mat buffChanged = changedMask(spotted, buffed);
    QVERIFY2(cv::countNonZero(buffChanged) > 200, "the brush smoothed the skin");
    QCOMPARE(changedOutside(buffChanged, path, 17), 0);
    shot("brushes_buffing_stroke.png");
    closeUp("brushes_buffing_stroke_closeup.png", spotted, buffed, path, 60);

    // The eraser over the first half of the stroke paints the picture before it back.
    ui.BtnBE_mopiE->setChecked(true);
    QCOMPARE(ui.wCanvas->manualType(), 999);
    QCOMPARE(ui.Slider_mopiEraserSize->value(), 15);
    const std::vector<cv::Point> erased(path.begin(), path.begin() + 4);
    stroke(erased);
    const cv::Mat restored = p.workImage().clone();
    const cv::Mat eraseChanged = changedMask(buffed, restored);
    QVERIFY2(cv::countNonZero(eraseChanged) > 100, "the eraser painted the old picture back");
    QCOMPARE(changedOutside(eraseChanged, erased, 17), 0);
    // Well inside the erased discs the picture is the one before the buffing stroke.
    cv::Mat core = cv::Mat::zeros(restored.size(), CV_8UC1);
    for (const cv::Point& c : erased) cv::circle(core, c, 12, 255, -1);
    QCOMPARE(cv::countNonZero(changedMask(spotted, restored) & core), 0);
    shot("brushes_buffing_eraser.png");
    closeUp("brushes_buffing_eraser_closeup.png", buffed, restored, path, 60);

    // Leaving the card stores the brushed picture as step 3; undo gives every step back.
    ui.tBSection->click();
    ui.BtnCard_lianxing->click();
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1, 2, 3}));
    QVERIFY(sameMat(p.history().value(3).image, restored));
    const std::vector<cv::Mat> expected = {spotted, slimmed, origin};
    for (const cv::Mat& step : expected) {
      p.undoStep();
      QVERIFY(sameMat(p.workImage(), step));
      QCOMPARE(ui.wCanvas->workImage().convertToFormat(QImage::Format_RGB32),
               MainWindow::matToImage(step).convertToFormat(QImage::Format_RGB32));
    }
    QCOMPARE(p.step(), 0);
    shot("brushes_after_undo.png");
  }
};

QTEST_MAIN(WindowBrushesRealTest)
#include "WindowBrushesRealTest.moc"
