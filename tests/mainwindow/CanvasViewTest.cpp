#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtMath>
#include <QtTest>

#include <opencv2/core.hpp>

#include "CanvasTestSupport.h"
#include "ImageConversion.h"
#include "MessageTips.h"

namespace {
bool relativelyNear(double actual, double expected, double tolerance = 1e-5) {
  return qAbs(actual - expected) <= tolerance * qAbs(expected);
}

int dragTips(GraphicCanvas& canvas) { return canvas.findChildren<MessageTips*>().size(); }
}  // namespace

class CanvasViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { qRegisterMetaType<QPointF>(); }

  void constructionShowsASmallWhitePicture() {
    GraphicCanvas canvas;
    QCOMPARE(canvas.workImage().size(), QSize(10, 10));
    QCOMPARE(canvas.workImage().pixel(5, 5), qRgb(255, 255, 255));
    QCOMPARE(canvas.scaleFactor(), 1.0f);
    QCOMPARE(canvas.touchState(), 0);
    QCOMPARE(canvas.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QCOMPARE(canvas.cacheMode(), QGraphicsView::CacheModeFlag(QGraphicsView::CacheBackground));
    QCOMPARE(canvas.scene()->items().size(), 2);
    QCOMPARE(pixmapItem(canvas)->zValue(), -2.0);
    QCOMPARE(cursorItem(canvas)->zValue(), -1.0);
    // The form counts named objects: the canvas names none of its own (Qt's scroll-area
    // parts carry their "qt_" names).
    for (QObject* child : canvas.findChildren<QObject*>())
      QVERIFY2(child->objectName().isEmpty() || child->objectName().startsWith("qt_"),
               qPrintable(child->objectName()));
  }

  // Twenty steps in one direction give 1.2 to the 20th power or its inverse; a wheel delta of
  // 0 zooms out.
  void wheelSteps_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("step");
    QTest::newRow("forward") << 120 << 1.2;
    QTest::newRow("backward") << -120 << 1 / 1.2;
    QTest::newRow("delta 0") << 0 << 1 / 1.2;
  }
  void wheelSteps() {
    QFETCH(int, delta);
    QFETCH(double, step);
    ShownCanvas shown;
    shown.canvas.setWorkImage(patternImage(QSize(400, 300), 1));
    const double fitted = shown.canvas.transform().m11();
    QSignalSpy scaled(&shown.canvas, &GraphicCanvas::signalScaleChanged);
    for (int i = 1; i <= 20; ++i) {
      wheel(shown.canvas, QPoint(50, 50), delta);
      QCOMPARE(scaled.size(), i);
      QVERIFY(relativelyNear(scaled.last().at(1).toFloat(), qPow(step, i)));
    }
    QVERIFY(relativelyNear(shown.canvas.scaleFactor(), qPow(step, 20)));
    QVERIFY(relativelyNear(shown.canvas.transform().m11(), fitted * qPow(step, 20)));
    QVERIFY(relativelyNear(shown.canvas.transform().m22(), fitted * qPow(step, 20)));
  }

  // The scene point under the mouse stays there, and the signal reports the scroll values
  // that keep it there.
  void wheelKeepsThePointUnderTheMouse() {
    ShownCanvas shown(QSize(200, 150));
    shown.canvas.setWorkImage(patternImage(QSize(800, 600), 2));
    for (int i = 0; i < 6; ++i) wheel(shown.canvas, QPoint(100, 75), 120);
    const QPoint mouse(60, 40);
    const QPointF before = shown.canvas.mapToScene(mouse);
    QSignalSpy scaled(&shown.canvas, &GraphicCanvas::signalScaleChanged);
    wheel(shown.canvas, mouse, 120);
    QCOMPARE(scaled.size(), 1);
    const QPoint scroll = scaled.first().at(0).toPoint();
    QCOMPARE(shown.canvas.horizontalScrollBar()->value(), scroll.x());
    QCOMPARE(shown.canvas.verticalScrollBar()->value(), scroll.y());
    const QPointF after = shown.canvas.mapToScene(mouse);
    const double pixel = 1 / shown.canvas.transform().m11();
    QVERIFY2(qAbs(after.x() - before.x()) <= pixel && qAbs(after.y() - before.y()) <= pixel,
             qPrintable(QString("%1,%2 -> %3,%4")
                            .arg(before.x())
                            .arg(before.y())
                            .arg(after.x())
                            .arg(after.y())));
  }

  // The first update after construction zooms in by 1.07 (the kept ratio starts at 0); still
  // fingers report without zooming; every moved update is exactly one step, either way.
  void pinchZoomsOneStepPerUpdate() {
    ShownCanvas shown;
    shown.canvas.setWorkImage(patternImage(QSize(100, 100), 3));
    const double fitted = shown.canvas.transform().m11();
    QSignalSpy scaled(&shown.canvas, &GraphicCanvas::signalScaleChanged);

    pinchBegin(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    QCOMPARE(shown.canvas.touchState(), 2);
    QCOMPARE(scaled.size(), 0);

    struct Step {
      QPoint a, b;
      double scale;
    };
    const Step steps[] = {
        {{39, 50}, {61, 50}, 1.07},        // apart by a little: one step in
        {{39, 50}, {61, 50}, 1.07},        // still: no zoom, still reported
        {{5, 50}, {95, 50}, 1.07 * 1.07},  // far apart: still one step
        {{30, 50}, {70, 50}, 1.07},        // closer: one step out
        {{30, 50}, {70, 50}, 1.07},        // still
    };
    int updates = 0;
    for (const Step& step : steps) {
      pinchMove(shown.canvas, step.a, step.b);
      ++updates;
      QCOMPARE(scaled.size(), updates);
      QVERIFY2(relativelyNear(shown.canvas.scaleFactor(), step.scale),
               qPrintable(QString::number(shown.canvas.scaleFactor())));
      QVERIFY(relativelyNear(scaled.last().at(1).toFloat(), step.scale));
      QVERIFY(relativelyNear(shown.canvas.transform().m11(), fitted * step.scale));
    }
    pinchEnd(shown.canvas, QPoint(30, 50), QPoint(70, 50));
    QCOMPARE(shown.canvas.touchState(), 0);
  }

  // A cancelled touch ends the gesture like a lifted one: the mouse works again.
  void cancelledTouchEndsThePinch() {
    ShownCanvas shown;
    shown.canvas.setWorkImage(patternImage(QSize(100, 100), 10));
    pinchBegin(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    QCOMPARE(shown.canvas.touchState(), 2);
    QTouchEvent cancel(QEvent::TouchCancel, touchScreen());
    QApplication::sendEvent(shown.viewport(), &cancel);
    QCOMPARE(shown.canvas.touchState(), 0);
    QSignalSpy moved(&shown.canvas, &GraphicCanvas::signalPosChanged);
    press(shown.canvas, QPoint(50, 50), Qt::RightButton);
    moveHolding(shown.canvas, QPoint(60, 50), Qt::RightButton);
    release(shown.canvas, QPoint(60, 50), Qt::RightButton);
    QCOMPARE(moved.size(), 1);
  }

  // Two fingers put down on the same spot have no distance ratio: no zoom, and the next
  // gesture still zooms normally.
  void fingersStartingTogetherDoNotZoom() {
    ShownCanvas shown;
    shown.canvas.setWorkImage(patternImage(QSize(100, 100), 11));
    QSignalSpy scaled(&shown.canvas, &GraphicCanvas::signalScaleChanged);
    pinchBegin(shown.canvas, QPoint(50, 50), QPoint(50, 50));
    pinchMove(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    pinchEnd(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    QCOMPARE(scaled.size(), 1);
    QCOMPARE(shown.canvas.scaleFactor(), 1.0f);

    pinchBegin(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    pinchMove(shown.canvas, QPoint(35, 50), QPoint(65, 50));
    pinchEnd(shown.canvas, QPoint(35, 50), QPoint(65, 50));
    QVERIFY(relativelyNear(shown.canvas.scaleFactor(), 1.07));
  }

  // The tip shows at the first pinch, not at the second, and again after resetView.
  void dragTipOncePerReset() {
    ShownCanvas shown;
    shown.canvas.setWorkImage(patternImage(QSize(100, 100), 4));
    QCOMPARE(dragTips(shown.canvas), 0);
    pinchBegin(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    pinchEnd(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    QCOMPARE(dragTips(shown.canvas), 1);
    auto* tip = shown.canvas.findChild<MessageTips*>();
    QVERIFY(tip->isVisible());
    QVERIFY(tip->findChild<QLabel*>());
    QCOMPARE(tip->findChild<QLabel*>()->text(), QString("长按图片进行拖动"));

    pinchBegin(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    pinchEnd(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    QCOMPARE(dragTips(shown.canvas), 1);

    shown.canvas.resetView();
    pinchBegin(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    pinchEnd(shown.canvas, QPoint(40, 50), QPoint(60, 50));
    QCOMPARE(dragTips(shown.canvas), 2);
  }

  // The picture item moves by the mouse distance divided by the zoom factor; the scroll bars
  // stay; each step is reported.
  void rightDragPansThePicture_data() {
    QTest::addColumn<int>("wheelSteps");
    QTest::newRow("scale 1") << 0;
    QTest::newRow("scale 1.2^4 (about 2)") << 4;
  }
  void rightDragPansThePicture() {
    QFETCH(int, wheelSteps);
    ShownCanvas shown(QSize(200, 200));
    shown.canvas.setWorkImage(patternImage(QSize(400, 400), 5));
    for (int i = 0; i < wheelSteps; ++i) wheel(shown.canvas, QPoint(100, 100), 120);
    const double scale = shown.canvas.scaleFactor();
    QVERIFY(relativelyNear(scale, qPow(1.2, wheelSteps)));
    const int hScroll = shown.canvas.horizontalScrollBar()->value();
    const int vScroll = shown.canvas.verticalScrollBar()->value();
    QGraphicsPixmapItem* item = pixmapItem(shown.canvas);
    const QPointF start = item->pos();
    QSignalSpy moved(&shown.canvas, &GraphicCanvas::signalPosChanged);

    press(shown.canvas, QPoint(50, 50), Qt::RightButton);
    QCOMPARE(shown.canvas.dragMode(), QGraphicsView::ScrollHandDrag);
    moveHolding(shown.canvas, QPoint(90, 70), Qt::RightButton);
    QCOMPARE(moved.size(), 1);
    const QPointF first = start + QPointF(40, 20) / scale;
    QVERIFY(qAbs(item->pos().x() - first.x()) < 1e-4 && qAbs(item->pos().y() - first.y()) < 1e-4);
    QCOMPARE(moved.last().at(0).toPointF(), item->pos());

    moveHolding(shown.canvas, QPoint(70, 110), Qt::RightButton);
    QCOMPARE(moved.size(), 2);
    const QPointF second = first + QPointF(-20, 40) / scale;
    QVERIFY(qAbs(item->pos().x() - second.x()) < 1e-4 && qAbs(item->pos().y() - second.y()) < 1e-4);
    QCOMPARE(moved.last().at(0).toPointF(), item->pos());

    // Another button held as well: not a pan step.
    moveHolding(shown.canvas, QPoint(10, 10), Qt::RightButton | Qt::LeftButton);
    QCOMPARE(moved.size(), 2);

    release(shown.canvas, QPoint(70, 110), Qt::RightButton);
    QCOMPARE(shown.canvas.dragMode(), QGraphicsView::NoDrag);
    QCOMPARE(shown.canvas.horizontalScrollBar()->value(), hScroll);
    QCOMPARE(shown.canvas.verticalScrollBar()->value(), vScroll);
  }

  // A blank 10 x 10 picture at the transform the canvas had: no fit.
  void fillCanvasBlanksWithoutFitting() {
    ShownCanvas shown;
    shown.canvas.setWorkImage(patternImage(QSize(400, 200), 6));
    wheel(shown.canvas, QPoint(50, 50), 120);
    const QTransform before = shown.canvas.transform();
    shown.canvas.fillCanvas(Qt::white);
    QCOMPARE(shown.canvas.workImage().size(), QSize(10, 10));
    QCOMPARE(shown.canvas.workImage().format(), QImage::Format_RGB32);
    QCOMPARE(shown.canvas.workImage(), filledImage(QSize(10, 10), Qt::white));
    QCOMPARE(shownImage(shown.canvas), filledImage(QSize(10, 10), Qt::white));
    QCOMPARE(shown.canvas.transform(), before);
  }

  // setWorkImage fits the whole picture, centred, with its aspect ratio.
  void setWorkImageFitsThePicture_data() {
    QTest::addColumn<QSize>("picture");
    QTest::newRow("wide") << QSize(400, 100);
    QTest::newRow("tall") << QSize(100, 400);
  }
  void setWorkImageFitsThePicture() {
    QFETCH(QSize, picture);
    ShownCanvas shown(QSize(200, 200));
    shown.canvas.setWorkImage(patternImage(picture, 7));
    QCOMPARE(shown.canvas.workImage(), patternImage(picture, 7));
    const QTransform t = shown.canvas.transform();
    QVERIFY(relativelyNear(t.m11(), t.m22(), 1e-3));
    const QRect onScreen = shown.canvas.mapFromScene(QRectF(QPointF(0, 0), picture)).boundingRect();
    QVERIFY2(shown.viewport()->rect().adjusted(-1, -1, 1, 1).contains(onScreen),
             qPrintable(QString("%1 %2 %3 %4")
                            .arg(onScreen.x())
                            .arg(onScreen.y())
                            .arg(onScreen.width())
                            .arg(onScreen.height())));
    // The long side fills the view (within fitInView's margin), the picture centred.
    QVERIFY(qMax(onScreen.width(), onScreen.height()) >= 194);
    QVERIFY(qAbs(onScreen.center().x() - 100) <= 2 && qAbs(onScreen.center().y() - 100) <= 2);
  }

  // setWorkPicture shows a matrix as setWorkImage(matToImage(...)) does, fitted, in the pixels of
  // the image shown before when only the canvas holds them; an image held elsewhere (here a copy
  // of workImage(), as the window's restore texture or a caller may keep) is never written over.
  void setWorkPictureShowsTheMatrixAndWritesOnlyOverPixelsNoOneElseHolds_data() {
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<QSize>("next");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("reused");
    QTest::newRow("only the canvas, same size") << false << QSize(300, 100) << CV_8UC3 << true;
    QTest::newRow("held elsewhere, same size") << true << QSize(300, 100) << CV_8UC3 << false;
    QTest::newRow("only the canvas, other size") << false << QSize(100, 300) << CV_8UC3 << false;
    QTest::newRow("only the canvas, grey") << false << QSize(300, 100) << CV_8UC1 << false;
  }
  void setWorkPictureShowsTheMatrixAndWritesOnlyOverPixelsNoOneElseHolds() {
    QFETCH(bool, heldElsewhere);
    QFETCH(QSize, next);
    QFETCH(int, type);
    QFETCH(bool, reused);
    ShownCanvas shown(QSize(200, 200));
    const cv::Mat first(100, 300, CV_8UC3, cv::Scalar(10, 200, 30));
    shown.canvas.setWorkPicture(first);
    QImage held = heldElsewhere ? shown.canvas.workImage() : QImage();
    const QImage heldBefore = held.copy();
    const uchar* before = shown.canvas.workImage().constBits();

    cv::Mat picture(next.height(), next.width(), type);
    cv::randu(picture, 0, 256);
    wheel(shown.canvas, QPoint(50, 50), 120);  // the fit is made again
    const QImage returned = shown.canvas.setWorkPicture(picture);
    const QImage expected = mainwindow::matToImage(picture);
    QCOMPARE(returned, expected);
    QCOMPARE(shown.canvas.workImage(), expected);
    QCOMPARE(shownImage(shown.canvas), expected.convertToFormat(QImage::Format_RGB32));
    // Pixels let go may come back from the allocator for the new picture: only pixels still
    // alive (reused, or held elsewhere) tell by their address.
    if (reused || heldElsewhere) QCOMPARE(shown.canvas.workImage().constBits() == before, reused);
    QCOMPARE(held, heldBefore);
    const QRect onScreen = shown.canvas.mapFromScene(QRectF(QPointF(0, 0), next)).boundingRect();
    QVERIFY(qMax(onScreen.width(), onScreen.height()) >= 194);
    QVERIFY(shown.viewport()->rect().adjusted(-1, -1, 1, 1).contains(onScreen));
  }

  // A resize (the window manager maximising after the first fit, a restore) fits a fitted
  // picture again; a view the user zoomed or dragged keeps its transform; a blank canvas is
  // not fitted.
  void aResizeRefitsOnlyAFittedView_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QSize>("to");
    QTest::newRow("fitted, grown") << "fitted" << QSize(600, 500);
    QTest::newRow("fitted, shrunk") << "fitted" << QSize(150, 120);
    QTest::newRow("fitted twice, grown") << "fitted twice" << QSize(600, 500);
    QTest::newRow("zoomed") << "zoomed" << QSize(600, 500);
    QTest::newRow("zoomed back") << "zoomed back" << QSize(600, 500);
    QTest::newRow("dragged") << "dragged" << QSize(600, 500);
    QTest::newRow("blank") << "blank" << QSize(600, 500);
  }
  void aResizeRefitsOnlyAFittedView() {
    QFETCH(QString, before);
    QFETCH(QSize, to);
    ShownCanvas shown(QSize(300, 200));
    const QSize picture(512, 512);
    shown.canvas.setWorkImage(patternImage(picture, 4));
    shown.canvas.resetView();
    if (before == "fitted twice") {
      shown.canvas.resize(400, 300);
      QCoreApplication::processEvents();
    }
    if (before == "zoomed" || before == "zoomed back") wheel(shown.canvas, QPoint(150, 100), 120);
    if (before == "zoomed back") shown.canvas.fitToView();
    if (before == "dragged") {
      press(shown.canvas, QPoint(50, 50), Qt::RightButton);
      moveHolding(shown.canvas, QPoint(80, 90), Qt::RightButton);
      release(shown.canvas, QPoint(80, 90), Qt::RightButton);
    }
    if (before == "blank") shown.canvas.fillCanvas(Qt::white);
    const QTransform kept = shown.canvas.transform();

    shown.canvas.resize(to);
    QCoreApplication::processEvents();
    QCOMPARE(shown.canvas.size(), to);
    if (before == "zoomed" || before == "dragged" || before == "blank") {
      QCOMPARE(shown.canvas.transform(), kept);
      return;
    }
    // The picture fills the shorter side again, centred.
    const QRect onScreen = shown.canvas.mapFromScene(QRectF(QPointF(0, 0), picture)).boundingRect();
    const int shorter = qMin(to.width(), to.height());
    QVERIFY2(qAbs(onScreen.height() - shorter) <= shorter / 50 + 1,
             qPrintable(QString("%1 of %2").arg(onScreen.height()).arg(shorter)));
    QVERIFY(qAbs(onScreen.center().x() - to.width() / 2) <= 2);
    QVERIFY(qAbs(onScreen.center().y() - to.height() / 2) <= 2);
  }

  // Back to scale 1 and the start position, the scene rectangle the picture; the view
  // transform stays as it was.
  void resetViewRestoresThePosition() {
    ShownCanvas shown(QSize(200, 200));
    shown.canvas.setWorkImage(patternImage(QSize(300, 200), 8));
    wheel(shown.canvas, QPoint(100, 100), 120);
    press(shown.canvas, QPoint(50, 50), Qt::RightButton);
    moveHolding(shown.canvas, QPoint(80, 90), Qt::RightButton);
    release(shown.canvas, QPoint(80, 90), Qt::RightButton);
    QVERIFY(pixmapItem(shown.canvas)->pos() != QPointF(0, 0));
    const QTransform before = shown.canvas.transform();

    shown.canvas.resetView();
    QCOMPARE(shown.canvas.scaleFactor(), 1.0f);
    QCOMPARE(pixmapItem(shown.canvas)->pos(), QPointF(0, 0));
    QCOMPARE(shown.canvas.scene()->sceneRect(), QRectF(0, 0, 300, 200));
    QCOMPARE(shown.canvas.transform(), before);
  }

  // zoomTo keeps the centre of the visible area; currentScale reads the zoom back.
  void zoomToAndCurrentScale() {
    ShownCanvas shown(QSize(200, 200));
    shown.canvas.setWorkImage(patternImage(QSize(400, 400), 9));
    const QPointF centre = shown.canvas.mapToScene(QPoint(100, 100));
    QSignalSpy scaled(&shown.canvas, &GraphicCanvas::signalScaleChanged);
    QSignalSpy moved(&shown.canvas, &GraphicCanvas::signalPosChanged);
    shown.canvas.zoomTo(2.0);
    QVERIFY2(relativelyNear(shown.canvas.currentScale(), 2.0, 0.03),
             qPrintable(QString::number(shown.canvas.currentScale())));
    QVERIFY(relativelyNear(shown.canvas.currentScale(), shown.canvas.transform().m11(), 1e-6));
    const QPointF after = shown.canvas.mapToScene(QPoint(100, 100));
    QVERIFY(qAbs(after.x() - centre.x()) <= 2 && qAbs(after.y() - centre.y()) <= 2);
    shown.canvas.setImagePos(QPointF(12, -7));
    QCOMPARE(pixmapItem(shown.canvas)->pos(), QPointF(12, -7));
    // Neither echoes back to a synchronised canvas.
    QCOMPARE(scaled.size(), 0);
    QCOMPARE(moved.size(), 0);
  }
};

QTEST_MAIN(CanvasViewTest)
#include "CanvasViewTest.moc"
