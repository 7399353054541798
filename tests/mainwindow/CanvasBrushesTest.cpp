#include <QSignalSpy>
#include <QtTest>

#include "CanvasTestSupport.h"

namespace {
const QSize kPicture(100, 100);

// Records what a stroke hands to the main window.
struct StrokeRecorder {
  QList<QPair<QList<QPoint>, int>> pointStrokes;
  QList<QImage> brushedImages;
  explicit StrokeRecorder(GraphicCanvas& canvas) {
    QObject::connect(&canvas, &GraphicCanvas::signalMouseBrush,
                     [this](QList<QPoint> points, int type) {
                       pointStrokes.append({points, type});
                     });
    QObject::connect(&canvas, &GraphicCanvas::signalUseImageBrushed,
                     [this](QImage image) { brushedImages.append(image); });
  }
};

// A canvas that shows a white picture one to one, with the brush textures set.
struct BrushCanvas : ShownCanvas {
  QImage base = filledImage(kPicture, QColor(250, 250, 250));
  QImage texture = patternImage(kPicture, 40);
  QImage restore = patternImage(kPicture, 90);
  BrushCanvas() {
    showOneToOne(base);
    canvas.setBrushTexture(texture);
    canvas.setRestoreTexture(restore);
    canvas.setBrushRadius(10);
  }
  // Hovers and repaints: what an idle pointer over the picture does.
  void hoverAndRepaint(QPoint pos) {
    moveHolding(canvas, pos, Qt::NoButton);
    viewport()->repaint();
    QCoreApplication::processEvents();
  }
};

bool darkAt(const QImage& image, QPoint p) { return qGray(image.pixel(p)) < 128; }
}  // namespace

class CanvasBrushesTest : public QObject {
  Q_OBJECT
 private slots:
  void oneToOneMapping() {
    BrushCanvas c;
    QCOMPARE(c.canvas.mapToScene(QPoint(37, 61)), QPointF(37, 61));
  }

  // The disc of radius r around the pointer takes the texture's pixels at the same positions;
  // every other pixel stays; the release hands that picture over once.
  void textureBrushPaintsTheDisc_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("skin buffing") << 2;
    QTest::newRow("whitening") << 3;
  }
  void textureBrushPaintsTheDisc() {
    QFETCH(int, type);
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(true, type);

    moveHolding(c.canvas, QPoint(20, 20), Qt::NoButton);  // hovering paints nothing
    QCOMPARE(shownImage(c.canvas), c.base);
    press(c.canvas, QPoint(30, 30));
    QCOMPARE(shownImage(c.canvas), c.base);  // nor does the press
    moveHolding(c.canvas, QPoint(50, 50), Qt::LeftButton);
    moveHolding(c.canvas, QPoint(57, 44), Qt::LeftButton);
    const QImage expected = withDiscsFrom(c.base, c.texture, {{50, 50}, {57, 44}}, 10);
    QCOMPARE(shownImage(c.canvas), expected);
    release(c.canvas, QPoint(57, 44));

    QCOMPARE(recorder.brushedImages.size(), 1);
    QCOMPARE(recorder.brushedImages.first().convertToFormat(QImage::Format_RGB32), expected);
    QCOMPARE(c.canvas.workImage().convertToFormat(QImage::Format_RGB32), expected);
    QVERIFY(recorder.pointStrokes.isEmpty());
    // The disc really is a disc of radius 10.
    const QImage disc = discMask(kPicture, QPoint(50, 50), 10);
    int inside = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) inside += disc.pixel(x, y) == qRgb(255, 255, 255);
    QVERIFY2(inside > 280 && inside < 350, qPrintable(QString::number(inside)));
  }

  // Highlight circles of radius (int)(10 x 1.4) = 14 at each point moved over the picture
  // with the left button; the points go out in order and the list starts empty again.
  void highlightStrokesSendTheirPoints_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("wrinkles") << 5;
    QTest::newRow("dark circles") << 6;
    QTest::newRow("bright eyes") << 8;
  }
  void highlightStrokesSendTheirPoints() {
    QFETCH(int, type);
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(true, type);
    press(c.canvas, QPoint(20, 20));
    const QList<QPoint> points{{30, 30}, {40, 35}, {60, 50}};
    for (const QPoint& p : points) moveHolding(c.canvas, p, Qt::LeftButton);
    moveHolding(c.canvas, QPoint(130, 50), Qt::LeftButton);  // beside the picture: not a point
    moveHolding(c.canvas, QPoint(70, 70), Qt::NoButton);     // no button: not a point
    release(c.canvas, QPoint(70, 70));

    QCOMPARE(recorder.pointStrokes.size(), 1);
    QCOMPARE(recorder.pointStrokes.first().first, points);
    QCOMPARE(recorder.pointStrokes.first().second, type);
    QVERIFY(recorder.brushedImages.isEmpty());
    QCOMPARE(shownImage(c.canvas), withDiscsFrom(c.base, c.texture, points, 14));

    press(c.canvas, QPoint(10, 10));
    moveHolding(c.canvas, QPoint(80, 80), Qt::LeftButton);
    release(c.canvas, QPoint(80, 80));
    QCOMPARE(recorder.pointStrokes.size(), 2);
    QCOMPARE(recorder.pointStrokes.last().first, QList<QPoint>{QPoint(80, 80)});

    // A stroke that never moved over the picture sends an empty list.
    click(c.canvas, QPoint(10, 10));
    QCOMPARE(recorder.pointStrokes.size(), 3);
    QVERIFY(recorder.pointStrokes.last().first.isEmpty());
  }

  // Drag, spot and big-eye strokes send [press, release] and paint nothing; a click sends
  // two equal points.
  void pointStrokesSendPressAndRelease_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QPoint>("to");
    for (int type : {1, 4, 7}) {
      QTest::addRow("type %d drag", type) << type << QPoint(20, 30) << QPoint(66, 71);
      QTest::addRow("type %d click", type) << type << QPoint(45, 12) << QPoint(45, 12);
    }
  }
  void pointStrokesSendPressAndRelease() {
    QFETCH(int, type);
    QFETCH(QPoint, at);
    QFETCH(QPoint, to);
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(true, type);
    press(c.canvas, at);
    if (at != to) moveHolding(c.canvas, to, Qt::LeftButton);
    release(c.canvas, to);
    QCOMPARE(recorder.pointStrokes.size(), 1);
    QCOMPARE(recorder.pointStrokes.first().first, (QList<QPoint>{at, to}));
    QCOMPARE(recorder.pointStrokes.first().second, type);
    QVERIFY(recorder.brushedImages.isEmpty());
    QCOMPARE(shownImage(c.canvas), c.base);
  }

  // The restore brush paints its texture while the left button moves, hands the picture
  // over once at the release and sends no points; afterwards the hovering pointer and
  // repaints leave the picture alone.
  void restoreStroke() {
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(true, 999);
    press(c.canvas, QPoint(30, 30));
    moveHolding(c.canvas, QPoint(50, 50), Qt::LeftButton);
    const QImage expected = withDiscsFrom(c.base, c.restore, {{50, 50}}, 10);
    QCOMPARE(shownImage(c.canvas), expected);
    c.viewport()->repaint();
    QCOMPARE(c.canvas.workImage().convertToFormat(QImage::Format_RGB32), expected);
    release(c.canvas, QPoint(50, 50));
    QVERIFY(recorder.pointStrokes.isEmpty());
    QCOMPARE(recorder.brushedImages.size(), 1);
    QCOMPARE(recorder.brushedImages.first().convertToFormat(QImage::Format_RGB32), expected);

    c.hoverAndRepaint(QPoint(75, 75));
    c.hoverAndRepaint(QPoint(20, 70));
    QCOMPARE(c.canvas.workImage().convertToFormat(QImage::Format_RGB32), expected);
    QCOMPARE(shownImage(c.canvas), expected);
  }

  // A stroke whose press the restore brush never saw (brush off, or switched while held)
  // sends nothing at all and paints nothing.
  void restoreWithoutItsPressSendsNothing_data() {
    QTest::addColumn<bool>("onAtPress");
    QTest::newRow("brush turned on after the press") << false;
    QTest::newRow("brush switched during the stroke") << true;
  }
  void restoreWithoutItsPressSendsNothing() {
    QFETCH(bool, onAtPress);
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(onAtPress, 999);
    press(c.canvas, QPoint(30, 30));
    c.canvas.setBrush(true, 999);
    moveHolding(c.canvas, QPoint(50, 50), Qt::LeftButton);
    c.hoverAndRepaint(QPoint(60, 60));
    release(c.canvas, QPoint(60, 60));
    QVERIFY(recorder.pointStrokes.isEmpty());
    QVERIFY(recorder.brushedImages.isEmpty());
    QCOMPARE(c.canvas.workImage().convertToFormat(QImage::Format_RGB32), c.base);
  }

  // A pinch in the middle of a restore stroke ends it: nothing is painted after the release,
  // neither by moves nor by repaints; mouse input during the pinch is ignored.
  void restoreInterruptedByAPinch() {
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(true, 999);
    press(c.canvas, QPoint(30, 30));
    moveHolding(c.canvas, QPoint(40, 40), Qt::LeftButton);
    const QImage painted = withDiscsFrom(c.base, c.restore, {{40, 40}}, 10);
    QCOMPARE(c.canvas.workImage().convertToFormat(QImage::Format_RGB32), painted);

    pinchBegin(c.canvas, QPoint(20, 50), QPoint(80, 50));
    QCOMPARE(c.canvas.touchState(), 2);
    moveHolding(c.canvas, QPoint(60, 60), Qt::LeftButton);
    release(c.canvas, QPoint(60, 60));
    pinchEnd(c.canvas, QPoint(20, 50), QPoint(80, 50));
    QCOMPARE(c.canvas.touchState(), 0);

    c.hoverAndRepaint(QPoint(70, 70));
    c.hoverAndRepaint(QPoint(25, 75));
    moveHolding(c.canvas, QPoint(75, 25), Qt::LeftButton);
    c.viewport()->repaint();
    QCOMPARE(c.canvas.workImage().convertToFormat(QImage::Format_RGB32), painted);
    QVERIFY(recorder.pointStrokes.isEmpty());
    QVERIFY(recorder.brushedImages.isEmpty());
  }

  // During a pinch no stroke starts: press and move do nothing, the release sends nothing.
  void pinchIgnoresTheMouse() {
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(true, 2);
    pinchBegin(c.canvas, QPoint(20, 50), QPoint(80, 50));
    press(c.canvas, QPoint(50, 50));
    moveHolding(c.canvas, QPoint(55, 55), Qt::LeftButton);
    release(c.canvas, QPoint(55, 55));
    pinchEnd(c.canvas, QPoint(20, 50), QPoint(80, 50));
    QCOMPARE(shownImage(c.canvas), c.base);
    QVERIFY(recorder.brushedImages.isEmpty());
    QVERIFY(recorder.pointStrokes.isEmpty());
  }

  // The cursor circle is 3r across, centred on the pointer, red for the brushes and
  // turquoise for the restore brush; off, it disappears at the next move; outside the
  // picture it stays where it was.
  void brushCursor() {
    BrushCanvas c;
    GraphicMask* cursor = cursorItem(c.canvas);
    c.canvas.setBrush(true, 2);
    moveHolding(c.canvas, QPoint(50, 40), Qt::NoButton);
    QCOMPARE(cursor->boundingRect(), QRectF(0, 0, 70, 70));
    QCOMPARE(cursor->pos(), QPointF(35, 25));
    QCOMPARE(c.canvas.cursor().shape(), Qt::BlankCursor);

    // The picture panned: the circle still sits on the pointer.
    c.canvas.setImagePos(QPointF(10, 5));
    moveHolding(c.canvas, QPoint(50, 40), Qt::NoButton);
    QCOMPARE(cursor->pos(), QPointF(35, 25));
    c.canvas.setImagePos(QPointF(0, 0));

    moveHolding(c.canvas, QPoint(130, 40), Qt::NoButton);
    QCOMPARE(cursor->boundingRect(), QRectF(0, 0, 70, 70));
    QCOMPARE(cursor->pos(), QPointF(35, 25));
    QCOMPARE(c.canvas.cursor().shape(), Qt::ArrowCursor);

    c.canvas.setBrush(false, 2);
    moveHolding(c.canvas, QPoint(50, 40), Qt::NoButton);
    QCOMPARE(cursor->boundingRect(), QRectF(0, 0, 40, 40));
    QCOMPARE(c.canvas.cursor().shape(), Qt::ArrowCursor);
  }

  // The circle leaves at once, without another move, when the brush stops painting or the
  // canvas is blanked; a change between painting brushes keeps it until the next move.
  void theBrushCircleLeavesWithThePaintingBrush_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stays");
    QTest::newRow("brush off") << "off" << false;
    QTest::newRow("restore brush off") << "restore off" << false;
    QTest::newRow("type 0") << "type 0" << false;
    QTest::newRow("blank canvas") << "blank" << false;
    QTest::newRow("brush to eraser") << "eraser" << true;
  }
  void theBrushCircleLeavesWithThePaintingBrush() {
    QFETCH(QString, change);
    QFETCH(bool, stays);
    BrushCanvas c;
    GraphicMask* cursor = cursorItem(c.canvas);
    c.canvas.setBrush(true, change == "restore off" ? 999 : 2);
    moveHolding(c.canvas, QPoint(50, 40), Qt::NoButton);
    QCOMPARE(cursor->boundingRect(), QRectF(0, 0, 70, 70));
    if (change == "off") c.canvas.setBrush(false, 2);
    if (change == "restore off") c.canvas.setBrush(false, 999);
    if (change == "type 0") c.canvas.setBrush(true, 0);
    if (change == "blank") c.canvas.fillCanvas(Qt::white);
    if (change == "eraser") c.canvas.setBrush(true, 999);
    QCOMPARE(cursor->boundingRect(), stays ? QRectF(0, 0, 70, 70) : QRectF(0, 0, 40, 40));
  }

  // Angle: three clicks draw two segments that meet at the second; a fourth click starts a
  // new figure. The working picture is not touched.
  void angleToolDrawsTwoSegments() {
    BrushCanvas c;
    c.canvas.setLineImage(filledImage(kPicture, Qt::white));
    c.canvas.setPen(3, Qt::black);
    c.canvas.setDrawMode(2);
    click(c.canvas, QPoint(10, 80));
    click(c.canvas, QPoint(50, 20));
    QImage shown = shownImage(c.canvas);
    QVERIFY(darkAt(shown, QPoint(30, 50)));
    QVERIFY(!darkAt(shown, QPoint(70, 50)));
    click(c.canvas, QPoint(90, 80));
    shown = shownImage(c.canvas);
    QVERIFY(darkAt(shown, QPoint(30, 50)));
    QVERIFY(darkAt(shown, QPoint(70, 50)));
    QVERIFY(!darkAt(shown, QPoint(50, 80)));  // the ends are not joined

    click(c.canvas, QPoint(10, 10));  // a new figure: nothing joins it to the last click
    shown = shownImage(c.canvas);
    QVERIFY(!darkAt(shown, QPoint(50, 45)));
    click(c.canvas, QPoint(90, 10));
    shown = shownImage(c.canvas);
    QVERIFY(darkAt(shown, QPoint(50, 10)));
    QVERIFY(darkAt(shown, QPoint(30, 50)));
    QVERIFY(!darkAt(shown, QPoint(50, 45)));
    QCOMPARE(c.canvas.workImage(), c.base);
  }

  // Straight line: with one clicked point the line follows the pointer on a copy; only the
  // second click keeps it.
  void straightLineRubberBand() {
    BrushCanvas c;
    c.canvas.setLineImage(filledImage(kPicture, Qt::white));
    c.canvas.setPen(3, Qt::black);
    c.canvas.setDrawMode(1);
    click(c.canvas, QPoint(10, 50));
    moveHolding(c.canvas, QPoint(90, 50), Qt::NoButton);
    QVERIFY(darkAt(shownImage(c.canvas), QPoint(50, 50)));
    moveHolding(c.canvas, QPoint(50, 90), Qt::NoButton);
    QImage shown = shownImage(c.canvas);
    QVERIFY(darkAt(shown, QPoint(30, 70)));
    QVERIFY(!darkAt(shown, QPoint(50, 50)));  // the earlier band is gone
    click(c.canvas, QPoint(50, 90));
    moveHolding(c.canvas, QPoint(90, 10), Qt::NoButton);  // no clicked point: no band
    shown = shownImage(c.canvas);
    QVERIFY(darkAt(shown, QPoint(30, 70)));
    QVERIFY(!darkAt(shown, QPoint(50, 50)));
    QVERIFY(!darkAt(shown, QPoint(70, 50)));
  }

  // Freehand: the left button draws along the pointer; a move without a button draws nothing.
  void freehandDrawsWhileHeld() {
    BrushCanvas c;
    c.canvas.setLineImage(filledImage(kPicture, Qt::white));
    c.canvas.setPen(3, Qt::black);
    c.canvas.setDrawMode(3);
    moveHolding(c.canvas, QPoint(80, 80), Qt::NoButton);
    QCOMPARE(shownImage(c.canvas), c.base);
    QCOMPARE(c.canvas.cursor().shape(), Qt::ArrowCursor);
    press(c.canvas, QPoint(10, 10));
    moveHolding(c.canvas, QPoint(50, 10), Qt::LeftButton);
    moveHolding(c.canvas, QPoint(50, 50), Qt::LeftButton);
    release(c.canvas, QPoint(50, 50));
    moveHolding(c.canvas, QPoint(90, 90), Qt::NoButton);
    const QImage shown = shownImage(c.canvas);
    QVERIFY(darkAt(shown, QPoint(30, 10)));
    QVERIFY(darkAt(shown, QPoint(50, 30)));
    QVERIFY(!darkAt(shown, QPoint(70, 70)));
  }

  // Any other code draws nothing and sends no points.
  void restoreCodeNeverSendsPoints() {
    BrushCanvas c;
    StrokeRecorder recorder(c.canvas);
    c.canvas.setBrush(true, 999);
    click(c.canvas, QPoint(40, 40));
    QVERIFY(recorder.pointStrokes.isEmpty());
    QCOMPARE(recorder.brushedImages.size(), 1);
  }
};

QTEST_MAIN(CanvasBrushesTest)
#include "CanvasBrushesTest.moc"
