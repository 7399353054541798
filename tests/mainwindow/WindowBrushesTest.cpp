// Manual brush strokes, the automatic / manual and brush / eraser switches with their colour
// overlays, the skin section's controls, and the other section's mirror, contour and reference
// lines, on the recording engine double.
#include <opencv2/imgproc.hpp>

#include <QButtonGroup>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>

#include "EngineDouble.h"
#include "GraphicMask.h"
#include "MainWindowProbe.h"
#include "WindowTestPictures.h"

using window_test::gradient;
using window_test::sameMat;

namespace {

// Gives a braced list the exact type std::vector<double>, which QCOMPARE needs to match a recorded
// call's args. The round brackets of the call also keep the preprocessor from splitting the list
// at its commas.
std::vector<double> numbers(std::initializer_list<double> values) { return values; }

// The hard-edged stroke: one filled disc of `radius` per point.
cv::Mat discs(cv::Size size, const QList<QPoint>& points, int radius) {
  // Builds the expected mask independently of makeStrokeMask and is compared with it byte for
  // byte, so the plain filled circle without antialiasing matters: a soft rim would add values
  // between 0 and 255.
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  for (const QPoint& p : points) cv::circle(mask, cv::Point(p.x(), p.y()), radius, 255, -1);
  return mask;
}

QString text(QLineEdit* edit) { return edit->text(); }

}  // namespace

// Lets the argument lists travel through the QVariant based test tables; addColumn and QFETCH with
// this type need the declaration, and it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<double>)

class WindowBrushesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<WindowFolders> folders_;
  // One window serves all tests, so widget state set by one test is still there in the next;
  // init() reloads the picture, and tests that depend on a button's state set it first.
  std::unique_ptr<MainWindow> window_;
  // The circle's rectangle as recorded by the dialog handler while the start screen is open, kept
  // so that it can be checked after the handler has returned.
  QRectF seenBehindStart_;
  // Wraps the window anew on each call. Tests write the window's state by assigning to the probe's
  // accessors, as in p.brushSize() = 7.0f, without going through a slider.
  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  // A fresh frontal picture of w x h with the default card open.
  void load(int w = 90, int h = 60) {
    // The double goes back to its defaults before openImage, because landmarks scripted beforehand
    // decide what the opened picture gets; the contour line test relies on that same order.
    engine_double::reset();
    const QString path = folders_->root() + "/face.png";
    gradient(w, h).save(path);
    probe().openImage(path);
    // A failing QVERIFY returns from load() alone. Called from init() it still stops the test
    // function from running, but a test that calls load() itself would carry on.
    QVERIFY(probe().ui().BtnCard_lianxing->isChecked());
    // Drops the calls made by opening the picture. The tests that expect an empty log or an exact
    // number of calls count from here.
    engine_double::calls().clear();
  }

 private slots:
  // Runs once before all tests. The window is created but not shown; the brush circle test, which
  // needs a pointer position on the canvas, shows it itself.
  void initTestCase() {
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
  }
  // The window goes before the folders. The seams are emptied here as well, since a failing check
  // leaves its test at once and skips the reset at the test's end, while the installed lambdas
  // refer to that test's locals.
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    window_seams::setClock(nullptr, nullptr);
    window_seams::setColorPicker(nullptr);
  }
  // Runs before every test function and every data row, so each row starts from a new 90 x 60
  // picture with no recorded calls.
  void init() { load(); }

  // ---- ManualDraw ------------------------------------------------------------------------------

  void eachStrokeCallsItsEngineBrush_data() {
    // The drag row expects the first two points, then size and strength: 10, 12, 20, 25, 7, 30.
    // The third point (30,35) does not appear in the call.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("call");
    QTest::addColumn<std::vector<double>>("args");
    QTest::addColumn<bool>("usesMask");
    // Brush size 7, strength 30, points (10,12) (20,25) (30,35).
    QTest::newRow("1 drag") << 1 << "brushFaceSlim" << numbers({10, 12, 20, 25, 7, 30}) << false;
    // The spot brush takes the first point and the size, without the strength; the rest of the
    // stroke is not passed on.
    QTest::newRow("4 spot") << 4 << "brushBlemishRemoval" << numbers({10, 12, 7}) << false;
    // The wrinkle and the two mask brushes below get their place from the stroke mask instead of
    // coordinates. This one adds the size 7, the other two add the strength 30.
    QTest::newRow("5 wrinkle") << 5 << "brushWrinkleRemoval" << numbers({7}) << true;
    QTest::newRow("6 dark circle") << 6 << "brushDarkCircle" << numbers({30}) << true;
    // The strength comes first here and the size last, with the first stroke point between them.
    QTest::newRow("7 big eye") << 7 << "brushBigEye" << numbers({30, 10, 12, 7}) << false;
    QTest::newRow("8 bright eye") << 8 << "brushBrightEye" << numbers({30}) << true;
    // An empty call name means that no engine brush may run: types 2 and 999 leave just the base
    // calls before and after the stroke.
    QTest::newRow("2 texture") << 2 << "" << numbers({}) << false;
    QTest::newRow("999 restore") << 999 << "" << numbers({}) << false;
  }
  // Runs manualDraw directly for one type and checks the engine's call order and arguments, the
  // flags, the stored copy of the result and the picture on the canvas.
  void eachStrokeCallsItsEngineBrush() {
    QFETCH(int, type);
    QFETCH(QString, call);
    QFETCH(std::vector<double>, args);
    QFETCH(bool, usesMask);
    auto p = probe();
    p.brushSize() = 7.0f;
    p.brushStrength() = 30.0f;
    // The three flags start at the opposite of what a stroke must leave behind, so that a stroke
    // which forgets one of them fails.
    p.saved() = true;
    p.editPending() = false;
    p.brushApplied() = false;
    const QList<QPoint> points = {QPoint(10, 12), QPoint(20, 25), QPoint(30, 35)};
    // clone() is needed because copying a cv::Mat shares its pixels; a plain copy would follow a
    // stroke painted in place, and the comparisons below would then prove nothing.
    const cv::Mat before = p.workImage().clone();
    const cv::Mat stepImage = p.history().value(0).image.clone();

    p.manualDraw(points, type);

    const std::vector<std::string> names = engine_double::callNames();
    // Without an engine brush the log has three entries. With one, its name stands second: the
    // base picture first, then the brush, then the result and its landmarks.
    if (call.isEmpty()) {
      QCOMPARE(names, (std::vector<std::string>{"setImage", "setImage", "setLandmarks"}));
    } else {
      QCOMPARE(names, (std::vector<std::string>{"setImage", call.toStdString(), "setImage",
                                                "setLandmarks"}));
      const engine_double::Call brush = engine_double::last(call.toStdString());
      QCOMPARE(brush.args, args);
      if (usesMask) {
        // Only the channel sums are compared, which shows that the brush got a mask of the same
        // total as makeStrokeMask gives; the mask's shape is checked in that method's own tests
        // below.
        QCOMPARE(brush.inputSum, cv::sum(p.makeStrokeMask(points, type)));
      }
    }
    // The engine worked on the picture before the stroke and is re-based on the result.
    QCOMPARE(engine_double::calls().front().inputSum, cv::sum(before));
    // last() gives the second setImage of the stroke, so this is the result, while front() above
    // is the picture before it. The next stroke therefore builds on this one.
    QCOMPARE(engine_double::last("setImage").inputSum, cv::sum(p.workImage()));
    QCOMPARE(engine_double::last("setLandmarks").args.at(0), double(p.workLandmarks().size()));
    // Types 2 and 999 are left out, as no engine brush changes the picture for them in this direct
    // call.
    if (!call.isEmpty()) QVERIFY(!sameMat(before, p.workImage()));
    QVERIFY(p.editPending());
    QVERIFY(p.brushApplied());
    QVERIFY(!p.saved());
    QVERIFY(sameMat(p.brushResult(), p.workImage()));
    // Equal pixels but separate buffers: were the memory shared, a later change made in place to
    // the working image would alter the stored brush result too.
    QVERIFY(p.brushResult().data != p.workImage().data);
    // QImage's comparison is false for two different formats even when the pixels agree, so both
    // sides are converted to RGB32 first. The other canvas comparisons do the same.
    QCOMPARE(p.ui().wCanvas->workImage().convertToFormat(QImage::Format_RGB32),
             MainWindow::matToImage(p.workImage()).convertToFormat(QImage::Format_RGB32));
    // The stored step is never brushed in place.
    QVERIFY(sameMat(p.history().value(0).image, stepImage));
  }

  // Strokes of type 1 and 7 move the face's shape, so the landmarks have to follow. The second
  // check compares with the list after the drag; against the first list it would pass without the
  // big eye doing anything.
  void theDragAndBigEyeMoveTheLandmarks() {
    auto p = probe();
    p.brushSize() = 9.0f;
    p.brushStrength() = 40.0f;
    const LandmarkList before = p.workLandmarks();
    p.manualDraw({QPoint(5, 5), QPoint(15, 8)}, 1);
    QVERIFY(p.workLandmarks() != before);
    const LandmarkList dragged = p.workLandmarks();
    p.manualDraw({QPoint(40, 30), QPoint(40, 30)}, 7);
    QVERIFY(p.workLandmarks() != dragged);
  }

  // With no points there is nothing to draw, and the method must leave before its first engine
  // call: not even the setImage that begins other strokes is recorded, and the flags and pixels
  // stay as they were.
  void anEmptyStrokeIsIgnored() {
    auto p = probe();
    p.saved() = true;
    p.editPending() = false;
    p.brushApplied() = false;
    const cv::Mat before = p.workImage().clone();
    p.manualDraw({}, 4);
    QVERIFY(engine_double::calls().empty());
    QVERIFY(!p.editPending());
    QVERIFY(!p.brushApplied());
    QVERIFY(p.saved());
    QVERIFY(sameMat(before, p.workImage()));
  }

  // Emits the canvas signal instead of calling manualDraw, which tests the connection between the
  // two. Point (33,22) and size 3 must arrive as 33, 22, 3.
  void aStrokeReachesTheWindowFromTheCanvas() {
    auto p = probe();
    p.ui().wCanvas->setBrush(true, 4);
    p.brushSize() = 3.0f;
    emit p.ui().wCanvas->signalMouseBrush({QPoint(33, 22), QPoint(33, 22)}, 4);
    QCOMPARE(engine_double::last("brushBlemishRemoval").args, numbers({33, 22, 3}));
  }

  // The brush circle leaves the canvas with the manual brush: when the card is left, when a
  // new picture is opened and when the canvas is blanked for the start screen, not only at
  // the pointer's next move over the canvas.
  void theBrushCircleLeavesWithTheBrush_data() {
    QTest::addColumn<QString>("leave");
    QTest::newRow("another card") << "card";
    QTest::newRow("automatic mode") << "automatic";
    QTest::newRow("a new picture") << "picture";
    QTest::newRow("the start screen") << "start";
  }
  // Shows the circle with a pointer move, leaves the manual brush in one of four ways and expects
  // the hidden rectangle without a further move over the canvas.
  void theBrushCircleLeavesWithTheBrush() {
    QFETCH(QString, leave);
    auto p = probe();
    auto& ui = p.ui();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    ui.BtnCard_mopi->setChecked(true);
    ui.BtnAM_mopiM->setChecked(true);
    QVERIFY(ui.wCanvas->brushOn());
    // The circle is looked up by type among the scene's items. The pointer is used again after
    // load(), so the canvas has to keep this same item when a new picture is opened.
    GraphicMask* circle = nullptr;
    for (QGraphicsItem* item : ui.wCanvas->scene()->items()) {
      if (auto* mask = dynamic_cast<GraphicMask*>(item)) circle = mask;
    }
    QVERIFY(circle != nullptr);
    // The rectangle that the circle item reports while it is hidden; the test uses it as the mark
    // for "not shown".
    const QRectF hidden(0, 0, 40, 40);
    QWidget* viewport = ui.wCanvas->viewport();
    const QPoint centre = viewport->rect().center();
    // A move with no button held, sent to the viewport because that is the widget through which a
    // graphics view receives mouse events.
    QMouseEvent move(QEvent::MouseMove, centre, viewport->mapToGlobal(centre), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // Proves that the circle was visible beforehand. Without this check the last comparison could
    // pass for a circle that never appeared.
    QVERIFY(circle->boundingRect() != hidden);

    if (leave == "card") ui.BtnCard_lianxing->setChecked(true);
    if (leave == "automatic") ui.BtnAM_mopiA->setChecked(true);
    if (leave == "picture") load();
    if (leave == "start") {
      // Marked as saved, so that the home button leads straight to the start screen; the list of
      // dialog classes below admits no question before it.
      p.saved() = true;
      ScriptedDialogs start([&](QDialog* d) {
        // Behind the start screen the canvas is blank and shows no circle.
        seenBehindStart_ = circle->boundingRect();
        return ScriptedDialogs::acceptWarningsRejectStart(d);
      });
      // The handler above answers the dialog during this click, so the recorded rectangle is ready
      // afterwards. The check stands here because a failing QCOMPARE does a plain return, which
      // does not compile in a lambda that returns an int.
      QTest::mouseClick(ui.Btn_home, Qt::LeftButton);
      QCOMPARE(start.classes(), QStringList{"PSDialog"});
      QCOMPARE(seenBehindStart_, hidden);
      // The rejected start screen leaves a blank canvas; reopening a picture lets the final check
      // also cover the way back from it.
      load();
    }
    QCOMPARE(circle->boundingRect(), hidden);
  }

  // ---- makeStrokeMask ------------------------------------------------------------------------

  void strokeMasksBlurOnlyTheBrightEyeStroke_data() {
    // For type 8 from size 4 up, the expected kernel is the size divided by 3, rounded down: 4 and
    // 5 give 1 and stay sharp, 9 gives 3, 12 gives 4. Size 3 is the exception, with kernel 3
    // instead of 1.
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("size");
    QTest::addColumn<int>("kernel");  // 1: no blur
    QTest::newRow("8 at 3") << 8 << 3.0f << 3;
    QTest::newRow("8 at 4") << 8 << 4.0f << 1;
    QTest::newRow("8 at 5") << 8 << 5.0f << 1;
    QTest::newRow("8 at 9") << 8 << 9.0f << 3;
    QTest::newRow("8 at 12") << 8 << 12.0f << 4;
    // Types 5 and 6 stay hard-edged at sizes where type 8 is blurred, namely 3, 9 and 12.
    QTest::newRow("5 at 3") << 5 << 3.0f << 1;
    QTest::newRow("5 at 12") << 5 << 12.0f << 1;
    QTest::newRow("6 at 9") << 6 << 9.0f << 1;
    QTest::newRow("6 at 12") << 6 << 12.0f << 1;
  }
  void strokeMasksBlurOnlyTheBrightEyeStroke() {
    QFETCH(int, type);
    QFETCH(float, size);
    QFETCH(int, kernel);
    auto p = probe();
    p.brushSize() = size;
    const QList<QPoint> points = {QPoint(30, 30), QPoint(33, 31)};
    const cv::Mat mask = p.makeStrokeMask(points, type);
    QCOMPARE(mask.type(), CV_8UC1);
    QCOMPARE(mask.rows, p.workImage().rows);
    QCOMPARE(mask.cols, p.workImage().cols);
    cv::Mat expected = discs(mask.size(), points, int(size));
    // The blur uses OpenCV's default anchor, which for the even 4 x 4 kernel is (2, 2) and thus
    // off centre. The window's mask must use the same anchor to match byte for byte.
    if (kernel > 1) cv::blur(expected, expected, cv::Size(kernel, kernel));
    QVERIFY(sameMat(mask, expected));
    // Makes sure that the blur made a difference at this size, so the comparison above really
    // tells a softened mask from a sharp one.
    if (kernel > 1) QVERIFY(!sameMat(mask, discs(mask.size(), points, int(size))));
  }

  // The centres lie about 33.5 pixels apart, more than two radii of 10, and at least 15 from the
  // picture's edge. The discs therefore neither overlap nor get clipped, which the area check
  // relies on.
  void threePointsGiveThreeFilledDiscs() {
    auto p = probe();
    p.brushSize() = 10.0f;
    const QList<QPoint> points = {QPoint(15, 15), QPoint(45, 30), QPoint(75, 45)};
    const cv::Mat mask = p.makeStrokeMask(points, 5);
    for (const QPoint& c : points) {
      QCOMPARE(int(mask.at<uchar>(c.y(), c.x())), 255);
      QCOMPARE(int(mask.at<uchar>(c.y(), c.x() + 10)), 255);  // radius 10 inside
      QCOMPARE(int(mask.at<uchar>(c.y() - 10, c.x())), 255);
      // The offset (8, 8) is about 11.3 from the centre and so outside radius 10, though inside
      // the disc's bounding square: a square stamp would fail here.
      QCOMPARE(int(mask.at<uchar>(c.y() + 8, c.x() + 8)), 0);  // outside the disc
    }
    // The point (30,30) is 15 from the middle centre and about 21 from the first. It would be
    // filled if the points were joined by a thick line.
    QCOMPARE(int(mask.at<uchar>(30, 30)), 0);  // between the discs
    // Only 0 and 255: no softening.
    QCOMPARE(cv::countNonZero(mask), cv::countNonZero(mask == 255));
    // Three discs of radius 10 cover about 942 pixels; the margin of a tenth allows for the
    // stepped edge of a drawn circle.
    const double area = 3 * CV_PI * 100;
    QVERIFY(std::abs(cv::countNonZero(mask) - area) < 0.1 * area);
  }

  // ---- useBrushedImage -----------------------------------------------------------------------

  void aBrushedCanvasPictureBecomesTheWorkingImage() {
    auto p = probe();
    p.saved() = true;
    p.editPending() = false;
    p.brushApplied() = false;
    const LandmarkList landmarks = p.workLandmarks();
    const cv::Mat result = p.brushResult().clone();
    // The canvas hands over a four-channel image, while the working image must come out with three
    // channels and the same 90 x 60 size.
    QImage brushed = gradient(90, 60).convertToFormat(QImage::Format_ARGB32);
    brushed.setPixel(4, 5, qRgb(200, 100, 50));
    emit p.ui().wCanvas->signalUseImageBrushed(brushed);
    QCOMPARE(p.workImage().type(), CV_8UC3);
    QCOMPARE(p.workImage().cols, 90);
    QCOMPARE(p.workImage().rows, 60);
    // cv::Mat is indexed row first, so setPixel(4, 5) is found at (5, 4), and red, green, blue
    // 200, 100, 50 becomes 50, 100, 200 in OpenCV's channel order.
    QCOMPARE(p.workImage().at<cv::Vec3b>(5, 4), cv::Vec3b(50, 100, 200));
    QCOMPARE(p.brushedImage(), brushed);
    QCOMPARE(engine_double::last("setImage").inputSum, cv::sum(p.workImage()));
    QVERIFY(p.editPending());
    QVERIFY(!p.saved());
    // Unlike manualDraw, this path leaves the brush flag, the landmarks and the stored brush
    // result untouched; the edit is pending all the same.
    QVERIFY(!p.brushApplied());
    QVERIFY(p.workLandmarks() == landmarks);
    QVERIFY(sameMat(p.brushResult(), result));
  }

  // ---- Automatic / manual transitions --------------------------------------------------------

  void switchingBackToAutomaticZeroesTheSliders_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("strokeType");  // 0: no stroke in manual mode
    QTest::addColumn<bool>("zeroed");
    QTest::addColumn<int>("layersPrepared");
    // Whitening and buffing lose their slider values even without a stroke, because entering their
    // manual mode already sets the brush flag. The other three cards need a real stroke for that.
    QTest::newRow("whitening, no stroke") << "meibai" << 0 << true << 0;
    QTest::newRow("buffing, no stroke") << "mopi" << 0 << true << 0;
    QTest::newRow("bright eyes, no stroke") << "liangyan" << 0 << false << 0;
    // The one row in which the way back also prepares layers again: bright eyes after a stroke.
    QTest::newRow("bright eyes, a stroke") << "liangyan" << 8 << true << 1;
    QTest::newRow("dark circles, no stroke") << "quHYQ" << 0 << false << 0;
    QTest::newRow("dark circles, a stroke") << "quHYQ" << 6 << true << 0;
    QTest::newRow("face slimming, no stroke") << "shoulian" << 0 << false << 0;
    QTest::newRow("face slimming, a drag") << "shoulian" << 1 << true << 0;
  }
  // Gives the card's sliders known values, goes to manual mode, perhaps draws, and goes back. The
  // brush flag at that moment decides whether the sliders are zeroed or kept.
  void switchingBackToAutomaticZeroesTheSliders() {
    QFETCH(QString, card);
    QFETCH(int, strokeType);
    QFETCH(bool, zeroed);
    QFETCH(int, layersPrepared);
    auto p = probe();
    auto& ui = p.ui();
    struct Card {
      QAbstractButton* automatic;
      QAbstractButton* manual;
      QStackedWidget* pages;
      QList<QSlider*> sliders;
      int code;
    };
    const QMap<QString, Card> cards = {
        {"meibai",
         {ui.BtnAM_meibaiA,
          ui.BtnAM_meibaiM,
          ui.stackedWidget_meibaiAM,
          {ui.Slider_meibaiStrength, ui.Slider_meibaiSkinColor},
          3}},
        {"mopi",
         {ui.BtnAM_mopiA,
          ui.BtnAM_mopiM,
          ui.stackedWidget_mopiAM,
          {ui.Slider_mopiAutoStrength},
          2}},
        {"liangyan",
         {ui.BtnAM_liangyanA,
          ui.BtnAM_liangyanM,
          ui.stackedWidget_liangyanAM,
          {ui.Slider_liangyanAutoStrength},
          8}},
        {"quHYQ",
         {ui.BtnAM_quHYQA,
          ui.BtnAM_quHYQM,
          ui.stackedWidget_quHYQAM,
          {ui.Slider_quHYQAutoStrength},
          6}},
        {"shoulian",
         {ui.BtnAM_shoulianA,
          ui.BtnAM_shoulianM,
          ui.stackedWidget_shoulianAM,
          {ui.Slider_shoulianAutoSize},
          1}},
    };
    // value() gives an entry of null pointers for an unknown name, so each name in the data table
    // must be a key of this map.
    const Card c = cards.value(card);
    p.brushApplied() = true;  // left over: the manual switch decides
    int value = 20;
    // The sliders get different values, 20 and then 21, so that the check after the switch back
    // would also notice two values being swapped.
    for (QSlider* s : c.sliders) s->setValue(value++);

    c.manual->setChecked(true);
    QCOMPARE(c.pages->currentIndex(), 1);
    QVERIFY(ui.wCanvas->brushOn());
    QCOMPARE(ui.wCanvas->manualType(), c.code);
    if (strokeType != 0) p.manualDraw({QPoint(30, 30), QPoint(36, 32)}, strokeType);
    // Clears the log after the stroke, so the count of prepared layers below covers the switch
    // back to automatic alone.
    engine_double::calls().clear();

    c.automatic->setChecked(true);
    QCOMPARE(c.pages->currentIndex(), 0);
    QVERIFY(!ui.wCanvas->brushOn());
    value = 20;
    // The counter restarts at 20 and repeats the sequence set above; a card that keeps its values
    // must show exactly those numbers.
    for (QSlider* s : c.sliders) QCOMPARE(s->value(), zeroed ? 0 : value++);
    QCOMPARE(engine_double::count("prepareBrightEyeLayers"), layersPrepared);
    // The automatic switch only reads the flag.
    QCOMPARE(p.brushApplied(), card == "meibai" || card == "mopi" || strokeType != 0);
  }

  // Goes through the manual switches one after the other and checks what each puts into the brush
  // texture, the eraser's restore texture and the brush flag.
  void theManualSwitchesBuildTheirBrushTextures() {
    auto p = probe();
    auto& ui = p.ui();
    p.brushStrength() = 35.0f;
    const cv::Mat work = p.workImage().clone();

    // The eraser is checked first, so the manual switch has to bring the brush back by itself.
    ui.BtnBE_mopiE->setChecked(true);
    ui.BtnAM_mopiM->setChecked(true);
    QVERIFY(ui.BtnBE_mopiB->isChecked());
    QCOMPARE(engine_double::last("prepareBuffingBrushImage").args, numbers({35}));
    QCOMPARE(engine_double::last("setImage").inputSum, cv::sum(work));
    // The eraser paints from this texture, so it must hold the working picture as it was before
    // any buffing stroke.
    QCOMPARE(ui.wCanvas->restoreTexture().convertToFormat(QImage::Format_RGB32),
             MainWindow::matToImage(work).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(ui.wCanvas->brushTexture().convertToFormat(QImage::Format_RGB32),
             MainWindow::matToImage(p.brushSource()).convertToFormat(QImage::Format_RGB32));
    QVERIFY(p.brushApplied());
    ui.BtnAM_mopiA->setChecked(true);

    engine_double::calls().clear();
    ui.BtnAM_meibaiM->setChecked(true);
    QVERIFY(ui.BtnBE_meibaiB->isChecked());
    QVERIFY(ui.btn_meibaiCol1->isChecked());
    QCOMPARE(engine_double::last("applyColourOverlay").args, numbers({156, 153, 147}));
    // The overlay's numbers are in blue, green, red order and come back unchanged in the first
    // pixel of the brush source.
    QCOMPARE(p.brushSource().at<cv::Vec3b>(0, 0), cv::Vec3b(156, 153, 147));
    ui.BtnAM_meibaiA->setChecked(true);

    // Stroke brushes highlight with the same colour; the dark circles re-base the engine.
    for (QAbstractButton* manual : {ui.BtnAM_liangyanM, ui.BtnAM_quHYQM}) {
      engine_double::calls().clear();
      manual->setChecked(true);
      QCOMPARE(engine_double::last("applyColourOverlay").args, numbers({127, 85, 255}));
      // Only the dark circle switch hands the working image to the engine again; the bright eye
      // switch must not.
      QCOMPARE(engine_double::count("setImage"), manual == ui.BtnAM_quHYQM ? 1 : 0);
      QVERIFY(!p.brushApplied());
    }
    // The loop ends in manual mode and the window lives on, so the panels are reset for the tests
    // that follow.
    p.resetPanels();
  }

  // The slider is at 30 and the flag is set, the state in which a real switch to automatic would
  // zero it. The kept value and the empty log show that clicking the checked button runs no
  // switch.
  void theCheckedModeButtonAgainDoesNothing() {
    auto p = probe();
    p.ui().Slider_meibaiStrength->setValue(30);
    p.brushApplied() = true;
    p.ui().BtnAM_meibaiA->click();  // already checked: no toggle
    QCOMPARE(p.ui().Slider_meibaiStrength->value(), 30);
    QVERIFY(engine_double::calls().empty());
  }

  // ---- Brush sizes ---------------------------------------------------------------------------

  void theWrinkleBrushIsNeverSmallerThanTwo() {
    // The slider and its text may show 1, but the brush itself and the circle on the canvas stop
    // at 2.
    auto p = probe();
    p.ui().Slider_quzhouBrushSize->setValue(1);
    QCOMPARE(text(p.ui().LineEdit_quzhouBrushSize), QString("1"));
    QCOMPARE(p.brushSize(), 2.0f);
    QCOMPARE(p.ui().wCanvas->brushRadius(), 2);
    p.ui().Slider_quzhouBrushSize->setValue(7);
    QCOMPARE(p.brushSize(), 7.0f);
    QCOMPARE(p.ui().wCanvas->brushRadius(), 7);
  }

  void openingTheWrinkleCard_data() {
    QTest::addColumn<float>("size");
    QTest::addColumn<int>("expected");
    QTest::newRow("1 becomes 2") << 1.0f << 2;
    QTest::newRow("2 stays 2") << 2.0f << 2;
    QTest::newRow("5 stays 5") << 5.0f << 5;
  }
  void openingTheWrinkleCard() {
    QFETCH(float, size);
    QFETCH(int, expected);
    auto p = probe();
    // Sets the size before the card opens. Opening raises 1 to 2 and moves the slider too, whereas
    // dragging the slider to 1 leaves 1 on display.
    p.brushSize() = size;
    p.ui().BtnCard_quzhou->click();
    QVERIFY(p.ui().BtnCard_quzhou->isChecked());
    QCOMPARE(p.brushSize(), float(expected));
    QCOMPARE(p.ui().Slider_quzhouBrushSize->value(), expected);
    QCOMPARE(p.ui().wCanvas->brushRadius(), expected);
    QVERIFY(p.ui().wCanvas->brushOn());
    QCOMPARE(p.ui().wCanvas->manualType(), 5);
    QCOMPARE(engine_double::count("prepareWrinkleLayer"), 1);
    QCOMPARE(engine_double::last("applyColourOverlay").args, numbers({127, 85, 255}));
    QVERIFY(!p.ui().wCanvas->brushTexture().isNull());
  }

  void brushAndEraserShareTheBrushSize_data() {
    QTest::addColumn<QString>("card");
    QTest::newRow("buffing") << "mopi";
    QTest::newRow("whitening") << "meibai";
    QTest::newRow("face slimming") << "shoulian";
  }
  void brushAndEraserShareTheBrushSize() {
    QFETCH(QString, card);
    auto p = probe();
    auto& ui = p.ui();
    struct Pair {
      QAbstractButton* brush;
      QAbstractButton* eraser;
      QStackedWidget* pages;
      QSlider* brushSize;
      QSlider* eraserSize;
      int code;
    };
    const QMap<QString, Pair> pairs = {
        {"mopi",
         {ui.BtnBE_mopiB, ui.BtnBE_mopiE, ui.stackedWidget_mopiBE, ui.Slider_mopiBrushSize,
          ui.Slider_mopiEraserSize, 2}},
        {"meibai",
         {ui.BtnBE_meibaiB, ui.BtnBE_meibaiE, ui.stackedWidget_meibaiBE, ui.Slider_meibaiBrushSize,
          ui.Slider_meibaiEraserSize, 3}},
        {"shoulian",
         {ui.BtnBE_shoulianB, ui.BtnBE_shoulianE, ui.stackedWidget_shoulianBE,
          ui.Slider_shoulianBrushSize, ui.Slider_shoulianEraserSize, 1}},
    };
    const Pair c = pairs.value(card);
    // The brush is checked first because setChecked on a button that is already checked emits
    // nothing; with the eraser left on from an earlier test, the next switch would not run.
    c.brush->setChecked(true);
    // The size is set past the sliders, so the eraser's slider can show 12 only if the switch
    // copies it there. The way back does the same with 6.
    p.brushSize() = 12.0f;
    c.eraser->setChecked(true);
    QCOMPARE(c.pages->currentIndex(), 1);
    QCOMPARE(c.eraserSize->value(), 12);
    // The face-slimming size sliders' own slots belong to the reshaping wiring.
    if (card != "shoulian") QCOMPARE(ui.wCanvas->brushRadius(), 12);
    QVERIFY(ui.wCanvas->brushOn());
    // The eraser uses the code 999 on each of the three cards, while the brush returns to the
    // card's own code.
    QCOMPARE(ui.wCanvas->manualType(), 999);
    p.brushSize() = 6.0f;
    c.brush->setChecked(true);
    QCOMPARE(c.pages->currentIndex(), 0);
    QCOMPARE(c.brushSize->value(), 6);
    QCOMPARE(ui.wCanvas->manualType(), c.code);
  }

  void faceSlimmingManualSwitchesTheEraserToTheBrush() {
    auto p = probe();
    auto& ui = p.ui();
    ui.BtnBE_shoulianE->setChecked(true);
    p.brushSize() = 8.0f;
    ui.BtnAM_shoulianM->setChecked(true);
    QVERIFY(ui.BtnBE_shoulianB->isChecked());
    QCOMPARE(ui.stackedWidget_shoulianBE->currentIndex(), 0);
    QCOMPARE(ui.Slider_shoulianBrushSize->value(), 8);
    QVERIFY(ui.wCanvas->brushOn());
    QCOMPARE(ui.wCanvas->manualType(), 1);
    // Unlike buffing and whitening, this switch sets no brush flag; a drag has to do that, which
    // is why the automatic sliders survive a visit without one.
    QVERIFY(!p.brushApplied());
    QCOMPARE(ui.wCanvas->restoreTexture().convertToFormat(QImage::Format_RGB32),
             MainWindow::matToImage(p.workImage()).convertToFormat(QImage::Format_RGB32));
  }

  void theSpotModeSwitchesTheSpotBrush() {
    auto p = probe();
    p.ui().BtnAM_qubanM->setChecked(true);
    QCOMPARE(p.ui().stackedWidget_qubanAM->currentIndex(), 1);
    QVERIFY(p.ui().wCanvas->brushOn());
    QCOMPARE(p.ui().wCanvas->manualType(), 4);
    p.ui().BtnAM_qubanA->setChecked(true);
    QCOMPARE(p.ui().stackedWidget_qubanAM->currentIndex(), 0);
    QVERIFY(!p.ui().wCanvas->brushOn());
  }

  void theBuffingStrengthRefillsTheTexture() {
    auto p = probe();
    // Moving the slider is enough: the buffed picture is prepared anew with strength 44 and goes
    // into the brush texture without leaving manual mode.
    p.ui().Slider_mopiBrushStrength->setValue(44);
    QCOMPARE(p.brushStrength(), 44.0f);
    QCOMPARE(engine_double::last("prepareBuffingBrushImage").args, numbers({44}));
    QCOMPARE(p.ui().wCanvas->brushTexture().convertToFormat(QImage::Format_RGB32),
             MainWindow::matToImage(p.brushSource()).convertToFormat(QImage::Format_RGB32));
  }

  // ---- The one-click spot button -------------------------------------------------------------

  void theSpotButtonTakesOneClickIn800ms() {
    auto p = probe();
    qint64 now = 0;
    window_seams::setClock(nullptr, [&now] { return now; });
    // -1 stands for no earlier click. The click at time 0 must run, although 0 is just 1 ms after
    // -1.
    p.lastQubanClick() = -1;
    QList<bool> ran;
    // The wait counts from the last click that ran. 300 is refused; 900 runs, although it is only
    // 600 after the refused one; 1400 is 500 after 900 and refused; 1700 is exactly 800 after it
    // and runs.
    for (qint64 t : {0, 300, 900, 1400, 1700}) {
      now = t;
      // The flags are put back before each click, so a pending edit afterwards can come from that
      // click alone.
      p.editPending() = false;
      p.saved() = true;
      p.ui().Btn_qubanAuto->click();
      ran << p.editPending();
      QCOMPARE(p.saved(), !p.editPending());
    }
    QCOMPARE(ran, (QList<bool>{true, false, true, false, true}));
    // The clock lambda refers to the local variable now and must be gone before the function
    // returns.
    window_seams::setClock(nullptr, nullptr);
  }

  // ---- Colours ---------------------------------------------------------------------------------

  void theWhiteningColours() {
    auto p = probe();
    auto& ui = p.ui();
    ui.BtnCard_meibai->click();
    QCOMPARE(engine_double::last("prepareWhiteningLayers").args,
             numbers({255, 255, 255, 147, 120, 48, 147, 120, 48}));
    // The expected numbers are in blue, green, red order, the order in which the overlay call
    // takes them.
    const QList<QPair<QAbstractButton*, std::vector<double>>> swatches = {
        {ui.btn_meibaiCol1, {156, 153, 147}},
        {ui.btn_meibaiCol2, {157, 142, 137}},
        {ui.btn_meibaiCol3, {150, 136, 131}}};
    for (const auto& swatch : swatches) {
      swatch.first->click();
      QCOMPARE(engine_double::last("applyColourOverlay").args, swatch.second);
      QCOMPARE(ui.wCanvas->brushTexture().convertToFormat(QImage::Format_RGB32),
               MainWindow::matToImage(p.brushSource()).convertToFormat(QImage::Format_RGB32));
    }
  }

  void theCustomWhiteningColour() {
    auto p = probe();
    auto& ui = p.ui();
    QList<QColor> offered;
    QColor answer;
    // Answers in place of the colour dialog and records the colour offered at first. A call with a
    // parent widget gets an invalid colour, which counts as cancelled, so the test then fails on
    // the missing overlay.
    window_seams::setColorPicker([&](const QColor& initial, QWidget* parent) {
      offered << initial;
      return parent == nullptr ? answer : QColor();
    });
    const QString before = ui.btn_meibaiColDefined->styleSheet();
    answer = QColor();  // cancelled
    ui.btn_meibaiColDefined->click();
    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.first(), ui.btn_meibaiColDefined->palette().color(QPalette::Window));
    QCOMPARE(ui.btn_meibaiColDefined->styleSheet(), before);
    QCOMPARE(engine_double::count("applyColourOverlay"), 0);

    answer = QColor(10, 20, 30);
    ui.btn_meibaiColDefined->click();
    QCOMPARE(ui.btn_meibaiColDefined->styleSheet(),
             QString("background-color: rgb(10,20,30);border:2px solid #FC5A4F;"
                     "border-radius:10px;padding:2px\t4px;border-style:outset;"));
    // The chosen red 10, green 20, blue 30 reaches the engine reversed, as 30, 20, 10, while the
    // style sheet above keeps the red, green, blue order.
    QCOMPARE(engine_double::last("applyColourOverlay").args, numbers({30, 20, 10}));

    // A preset afterwards: the custom swatch keeps its own colour without the red frame.
    const QColor own = ui.btn_meibaiColDefined->palette().color(QPalette::Window);
    ui.btn_meibaiCol2->click();
    QCOMPARE(ui.btn_meibaiColDefined->styleSheet(),
             QString("background-color: rgb(%1,%2,%3);border:0px solid #FC5A4F;"
                     "border-radius:10px;padding:2px\t4px;")
                 .arg(own.red())
                 .arg(own.green())
                 .arg(own.blue()));
    window_seams::setColorPicker(nullptr);
  }

  // ---- Skin resets ---------------------------------------------------------------------------

  void resettingTheWhiteningCardReturnsToAutomatic() {
    auto p = probe();
    auto& ui = p.ui();
    ui.BtnCard_meibai->click();
    ui.BtnAM_meibaiM->setChecked(true);
    ui.Slider_meibaiStrength->setValue(40);
    ui.Slider_meibaiSkinColor->setValue(-30);
    ui.Slider_quzhouBrushSize->setValue(9);
    // Stands in for the user for as long as it lives and confirms the warnings, so it has to be
    // created before the first reset button is clicked.
    ScriptedDialogs dialogs(ScriptedDialogs::acceptWarningsRejectStart);
    ui.BtnReset_meibai->click();
    QVERIFY(ui.BtnAM_meibaiA->isChecked());
    QCOMPARE(ui.stackedWidget_meibaiAM->currentIndex(), 0);
    QVERIFY(!ui.wCanvas->brushOn());
    QCOMPARE(ui.Slider_meibaiStrength->value(), 0);
    QCOMPARE(ui.Slider_meibaiSkinColor->value(), 0);
    QVERIFY(!p.overlay()->isVisible());
    ui.BtnReset_quzhou->click();
    // The wrinkle reset asks as well, but keeps the brush size: that is a tool setting and no edit
    // of the picture.
    QCOMPARE(ui.Slider_quzhouBrushSize->value(), 9);
    QCOMPARE(dialogs.classes(), (QStringList{"WarnDialog", "WarnDialog"}));
  }

  void resettingTheSpotCardDropsThePendingEdit() {
    auto p = probe();
    // A spot stroke leaves an edit that is not yet a history step. The reset must take the working
    // image back to step 0, pixel for pixel.
    p.manualDraw({QPoint(10, 10), QPoint(10, 10)}, 4);
    QVERIFY(p.editPending());
    ScriptedDialogs dialogs(ScriptedDialogs::acceptWarningsRejectStart);
    p.ui().BtnReset_quban->click();
    QVERIFY(!p.editPending());
    QVERIFY(sameMat(p.workImage(), p.history().value(0).image));
  }

  // ---- Reference lines -----------------------------------------------------------------------

  void theReferenceLineCard() {
    auto p = probe();
    auto& ui = p.ui();
    ui.tBSection_5->click();
    ui.BtnCard_cankaoxian->click();
    QCOMPARE(ui.wCanvas->drawMode(), 1);
    QCOMPARE(ui.wCanvas->penWidth(), 2);
    QCOMPARE(ui.wCanvas->penColor(), QColor(0, 0, 0, 255));
    QCOMPARE(ui.Slider_cankao_cuxi->value(), 2);
    QCOMPARE(ui.Slider_cankaoAlpha->value(), 255);
    QVERIFY(ui.BtnAM_cankaozhi->isChecked());
    QVERIFY(ui.btn_cankaoCol2->isChecked());
    QCOMPARE(
        ui.wCanvas->lineImage().convertToFormat(QImage::Format_RGB32),
        MainWindow::matToImage(p.history().value(0).image).convertToFormat(QImage::Format_RGB32));

    ui.Slider_cankao_cuxi->setValue(4);
    ui.Slider_cankaoAlpha->setValue(200);
    QCOMPARE(ui.wCanvas->penWidth(), 4);
    QCOMPARE(ui.wCanvas->penColor().alpha(), 200);
    // A preset brings only red, green and blue; the opacity of 200 comes from the slider and the
    // width of 4 stays.
    ui.btn_cankaoCol3->click();
    QCOMPARE(ui.wCanvas->penWidth(), 4);
    QCOMPARE(ui.wCanvas->penColor(), QColor(255, 0, 0, 200));
    ui.BtnAM_cankaojiao->click();
    QCOMPARE(ui.wCanvas->drawMode(), 2);
    ui.BtnAM_cankaoqu->click();
    QCOMPARE(ui.wCanvas->drawMode(), 3);

    // The reset keeps the shape, the width and the colour; the lines start again.
    ui.wCanvas->setLineImage(QImage(5, 5, QImage::Format_RGB32));
    ScriptedDialogs dialogs(ScriptedDialogs::acceptWarningsRejectStart);
    ui.BtnReset_cankaoxian->click();
    QCOMPARE(ui.wCanvas->drawMode(), 3);
    QCOMPARE(ui.wCanvas->penWidth(), 4);
    QCOMPARE(ui.wCanvas->penColor(), QColor(255, 0, 0, 200));
    // The 5 x 5 picture set before the reset is a marker: the size is 90 x 60 again only if the
    // reset has put the step's picture back.
    QCOMPARE(ui.wCanvas->lineImage().size(), QSize(90, 60));
    QVERIFY(!p.overlay()->isVisible());

    // A custom colour: its frame, the pen with the opacity slider's alpha, the swatch unchecked.
    window_seams::setColorPicker([](const QColor&, QWidget*) { return QColor(1, 2, 3); });
    ui.btn_cankaoColDefined->click();
    QCOMPARE(ui.btn_cankaoColDefined->styleSheet(),
             QString("background-color: rgb(1,2,3);border:1px solid\t#FC5A4F;"
                     "border-radius:10px;padding:2px\t4px;"));
    QCOMPARE(ui.wCanvas->penColor(), QColor(1, 2, 3, 200));
    // Left unchecked, the swatch can be toggled on again by a further click.
    QVERIFY(!ui.btn_cankaoColDefined->isChecked());
    window_seams::setColorPicker(nullptr);

    // Another card switches the line tools off.
    ui.tBSection->click();
    ui.BtnCard_lianxing->click();
    QCOMPARE(ui.wCanvas->drawMode(), 888);
  }

  // ---- Mirror --------------------------------------------------------------------------------

  void theMirrorCard() {
    auto p = probe();
    auto& ui = p.ui();
    // Chosen before the card opens, to show that opening sets the opacity to 150 but does not
    // touch the side.
    ui.BtnAM_mirrorR->setChecked(true);
    ui.BtnCard_jingxiang->click();
    QCOMPARE(ui.Slider_mirrorAlpha->value(), 150);
    QCOMPARE(text(ui.LineEdit_mirrorAlpha), QString("150"));
    QVERIFY(ui.BtnAM_mirrorR->isChecked());  // the side buttons stay as they were
    ui.Slider_mirrorPos->setValue(40);
    ui.Slider_mirrorAlpha->setValue(90);
    ui.wCanvas->setWorkImage(QImage(4, 4, QImage::Format_RGB32));

    // With the question rejected, the slider position and the 4 x 4 marker picture must both
    // survive, and the dimming overlay must still go away.
    ScriptedDialogs reject([](QDialog*) { return int(QDialog::Rejected); });
    ui.BtnReset_mirror->click();
    QCOMPARE(ui.Slider_mirrorPos->value(), 40);
    QCOMPARE(ui.wCanvas->workImage().size(), QSize(4, 4));
    QVERIFY(!p.overlay()->isVisible());
  }

  void confirmingTheMirrorResetShowsTheStep() {
    auto p = probe();
    auto& ui = p.ui();
    ui.BtnCard_jingxiang->click();
    ui.Slider_mirrorPos->setValue(40);
    ui.Slider_mirrorAlpha->setValue(90);
    ui.wCanvas->setWorkImage(QImage(4, 4, QImage::Format_RGB32));
    ScriptedDialogs accept(ScriptedDialogs::acceptWarningsRejectStart);
    ui.BtnReset_mirror->click();
    // Confirming takes the position to 0 but the opacity to its opening value of 150, and the
    // canvas shows the stored step in place of the marker picture.
    QCOMPARE(ui.Slider_mirrorPos->value(), 0);
    QCOMPARE(ui.Slider_mirrorAlpha->value(), 150);
    QCOMPARE(text(ui.LineEdit_mirrorAlpha), QString("150"));
    QCOMPARE(
        ui.wCanvas->workImage().convertToFormat(QImage::Format_RGB32),
        MainWindow::matToImage(p.history().value(0).image).convertToFormat(QImage::Format_RGB32));
    QVERIFY(!p.overlay()->isVisible());
  }

  // ---- Contour lines -------------------------------------------------------------------------

  void contourLinesAreDrawnOnTheCurrentPicture_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<QPoint>("q");
    // For the slanted rows this is the midpoint of the segment: (300,200) and (260,320) give
    // (280,260).
    QTest::addColumn<QPoint>("inked");  // a point on the drawn segment
    QTest::newRow("E") << 1 << QPoint(300, 200) << QPoint(260, 320) << QPoint(280, 260);
    QTest::newRow("J") << 2 << QPoint(100, 400) << QPoint(300, 500) << QPoint(200, 450);
    // Vertical: extended by 30 beyond both points, so (200, 80) lies on it.
    QTest::newRow("E vertical") << 1 << QPoint(200, 100) << QPoint(200, 300) << QPoint(200, 80);
    QTest::newRow("J vertical") << 2 << QPoint(150, 300) << QPoint(150, 100) << QPoint(150, 340);
  }
  void contourLinesAreDrawnOnTheCurrentPicture() {
    QFETCH(int, type);
    QFETCH(QPoint, p);
    QFETCH(QPoint, q);
    QFETCH(QPoint, inked);
    engine_double::reset();
    LandmarkList points = engine_double::gridLandmarks(640, 560);
    // The E-Line is scripted through the last two landmarks, the J-Line through those at index 8
    // and 16; the grid supplies the others.
    if (type == 1) {
      points[points.size() - 2] = cv::Point2d(p.x(), p.y());
      points.back() = cv::Point2d(q.x(), q.y());
    } else {
      points[8] = cv::Point2d(p.x(), p.y());
      points[16] = cv::Point2d(q.x(), q.y());
    }
    // Has to be set before openImage, which is when the picture gets its landmarks.
    engine_double::script().landmarks = points;
    const QString path = folders_->root() + "/lines.png";
    // A white picture makes the ink easy to tell: dark where the line runs, unchanged white
    // elsewhere.
    QImage white(640, 560, QImage::Format_RGB32);
    white.fill(Qt::white);
    white.save(path);
    // this-> is needed because the local variable carries the method's name and hides it from its
    // own initializer.
    auto probe = this->probe();
    probe.openImage(path);
    auto& ui = probe.ui();
    // Checked before the card opens, so that the next check shows opening going back to the
    // E-Line; the J-Line is then chosen again below.
    if (type == 2) ui.BtnAM_jline->setChecked(true);
    ui.BtnCard_lunkuoxian->click();
    QVERIFY(ui.BtnAM_eline->isChecked());  // opening shows the E-Line
    QCOMPARE(probe.ejLineColor(), QColor(0, 0, 0, 255));
    QCOMPARE(ui.Slider_EJ_cuxi->value(), 2);
    QCOMPARE(ui.Slider_EJAlpha->value(), 255);
    QVERIFY(ui.btn_EJCol2->isChecked());
    if (type == 2) ui.BtnAM_jline->setChecked(true);
    QCOMPARE(engine_double::count(type == 1 ? "getELinePoints" : "getJLinePoints") > 0, true);

    const QImage shown = ui.wCanvas->workImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(640, 560));
    QVERIFY2(qGray(shown.pixel(inked)) < 128, "the segment is drawn");
    QCOMPARE(shown.pixel(5, 5), qRgb(255, 255, 255));  // far from line and label
    // The working image and the history stay free of guide lines.
    QCOMPARE(cv::countNonZero(cv::Mat(probe.workImage() != 255).reshape(1)), 0);

    // Red at half opacity, thicker: redrawn from the plain picture.
    ui.btn_EJCol3->click();
    ui.Slider_EJAlpha->setValue(128);
    ui.Slider_EJ_cuxi->setValue(6);
    QCOMPARE(probe.ejLineColor(), QColor(255, 0, 0, 128));
    const QImage red = ui.wCanvas->workImage().convertToFormat(QImage::Format_RGB32);
    const QRgb at = red.pixel(inked);
    // Red at 128 of 255 over white leaves red at 255 and green near 127. Drawn over the earlier
    // black line, red would fall to about 128; drawn over the opaque red one, green would stay
    // near 0. Both would fail.
    QVERIFY(qRed(at) > 200 && qGreen(at) < 200 && qGreen(at) > 60);
  }

  void theContourLineColours() {
    auto p = probe();
    auto& ui = p.ui();
    ui.BtnCard_lunkuoxian->click();
    ui.Slider_EJAlpha->setValue(90);
    QCOMPARE(p.ejLineColor(), QColor(0, 0, 0, 90));
    ui.btn_EJCol1->click();
    QCOMPARE(p.ejLineColor(), QColor(255, 255, 255, 90));  // the preset keeps the alpha

    // The custom swatch: toggled on it redraws with the colour as it is; a cancelled picker
    // changes nothing, a chosen colour keeps the alpha and leaves the swatch unchecked.
    QColor answer;
    window_seams::setColorPicker([&answer](const QColor&, QWidget*) { return answer; });
    // Counting the requests for the line's points shows how often it was redrawn: one click on the
    // custom swatch with a cancelled picker adds exactly one.
    const int drawn = engine_double::count("getELinePoints");
    ui.btn_EJColDefined->click();
    QCOMPARE(engine_double::count("getELinePoints"), drawn + 1);
    QCOMPARE(p.ejLineColor(), QColor(255, 255, 255, 90));
    QVERIFY(ui.btn_EJColDefined->isChecked());
    answer = QColor(10, 200, 30);
    // Another preset first, so that the custom swatch is unchecked and the next click toggles it
    // on again.
    ui.btn_EJCol2->click();
    ui.btn_EJColDefined->click();
    QCOMPARE(p.ejLineColor(), QColor(10, 200, 30, 90));
    QCOMPARE(ui.btn_EJColDefined->styleSheet(),
             QString("background-color: rgb(10,200,30);border:1px solid\t#FC5A4F;"
                     "border-radius:10px;padding:2px\t4px;"));
    QVERIFY(!ui.btn_EJColDefined->isChecked());
    window_seams::setColorPicker(nullptr);

    // The reset shows the plain picture and keeps colour, width and opacity.
    ScriptedDialogs accept(ScriptedDialogs::acceptWarningsRejectStart);
    ui.BtnReset_lunkuoxian->click();
    QCOMPARE(p.ejLineColor(), QColor(10, 200, 30, 90));
    QCOMPARE(
        ui.wCanvas->workImage().convertToFormat(QImage::Format_RGB32),
        MainWindow::matToImage(p.history().value(0).image).convertToFormat(QImage::Format_RGB32));
  }

  void aReleasedButtonDoesNothingInTheLineGroups() {
    auto p = probe();
    auto& ui = p.ui();
    ui.tBSection_5->click();
    ui.BtnCard_cankaoxian->click();
    ui.Slider_cankaoAlpha->setValue(40);
    ui.btn_cankaoCol1->click();
    QCOMPARE(ui.wCanvas->penColor(), QColor(255, 255, 255, 40));
    // The released swatch reports false: the pen is that of the newly checked one only.
    ui.wCanvas->setPen(3, QColor(1, 1, 1, 1));
    // setChecked emits toggled but not clicked. It releases the white swatch and checks the custom
    // one, and neither signal may replace the pen set just before.
    ui.btn_cankaoColDefined->setChecked(true);  // the custom swatch: no pen of its own
    QCOMPARE(ui.wCanvas->penColor(), QColor(1, 1, 1, 1));
    QCOMPARE(ui.wCanvas->penWidth(), 3);
    ui.tBSection->click();
  }

  void theContactLensResetOnlyAsks() {
    auto p = probe();
    const cv::Mat before = p.workImage().clone();
    // Starts as true, so the check also fails if the handler never runs. The overlay can only be
    // observed from inside the handler, while the dialog is open.
    bool overlayShown = true;
    ScriptedDialogs dialogs([&](QDialog*) {
      overlayShown = p.overlay()->isVisible();
      return int(QDialog::Accepted);
    });
    p.ui().BtnReset_meitong->click();
    QCOMPARE(dialogs.classes(), QStringList{"WarnDialog"});
    QVERIFY(!overlayShown);
    QVERIFY(sameMat(before, p.workImage()));
  }

  void theLineLabelsAreTranslated_data() {
    QTest::addColumn<QString>("tag");
    QTest::newRow("CH") << "CH";
    QTest::newRow("EN") << "EN";
    QTest::newRow("KR") << "KR";
  }
  void theLineLabelsAreTranslated() {
    QFETCH(QString, tag);
    QTranslator t;
    // Loads the translation from the program's resources. translate() returns an empty string for
    // a missing entry, so the comparisons demand that each language contains both labels, spelled
    // the same in all three.
    QVERIFY(t.load(":/translations/translations/PelMar_" + tag + ".qm"));
    QCOMPARE(t.translate("QObject", "E-Line"), QString("E-Line"));
    QCOMPARE(t.translate("QObject", "J-Line"), QString("J-Line"));
  }
};

// Creates the application object and runs the private slots as tests. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowBrushesTest)
#include "WindowBrushesTest.moc"
