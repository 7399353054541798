#pragma once

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchDevice>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "GraphicCanvas.h"
#include "GraphicMask.h"

// A shown canvas as the form builds it: no frame, no scroll bars.
struct ShownCanvas {
  GraphicCanvas canvas;
  explicit ShownCanvas(QSize size = QSize(100, 100)) {
    canvas.setFrameShape(QFrame::NoFrame);
    canvas.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas.resize(size);
    canvas.show();
    if (!QTest::qWaitForWindowExposed(&canvas)) qWarning("canvas not exposed");
  }

  // Shows `picture` with one viewport pixel per picture pixel at the same position, so that
  // viewport points are picture points (the picture has the canvas's size).
  void showOneToOne(const QImage& picture) {
    canvas.setWorkImage(picture);
    canvas.resetView();
    canvas.resetTransform();
  }

  QWidget* viewport() { return canvas.viewport(); }
};

inline QGraphicsPixmapItem* pixmapItem(GraphicCanvas& canvas) {
  for (QGraphicsItem* item : canvas.scene()->items())
    if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item)) return pixmap;
  return nullptr;
}

inline GraphicMask* cursorItem(GraphicCanvas& canvas) {
  for (QGraphicsItem* item : canvas.scene()->items())
    if (auto* mask = dynamic_cast<GraphicMask*>(item)) return mask;
  return nullptr;
}

// The picture the canvas shows right now, as 32-bit RGB.
inline QImage shownImage(GraphicCanvas& canvas) {
  return pixmapItem(canvas)->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// A mouse event on the viewport carrying the held buttons (QTest's moves carry none).
inline void sendMouse(GraphicCanvas& canvas, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QWidget* viewport = canvas.viewport();
  QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

inline void press(GraphicCanvas& canvas, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(canvas, QEvent::MouseButtonPress, pos, button, button);
}
inline void moveHolding(GraphicCanvas& canvas, QPoint pos, Qt::MouseButtons buttons) {
  sendMouse(canvas, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}
inline void release(GraphicCanvas& canvas, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(canvas, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
inline void click(GraphicCanvas& canvas, QPoint pos) {
  press(canvas, pos);
  release(canvas, pos);
}

// A vertical wheel step at `pos` (viewport pixels) with the given angle delta.
inline void wheel(GraphicCanvas& canvas, QPoint pos, int delta) {
  QWidget* viewport = canvas.viewport();
  QWheelEvent event(QPointF(pos), QPointF(viewport->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &event);
}

inline QTouchDevice* touchScreen() {
  static QTouchDevice* device = QTest::createTouchDevice();
  return device;
}

// Two fingers on the viewport: put down, moved, lifted (positions in viewport pixels).
inline void pinchBegin(GraphicCanvas& canvas, QPoint a, QPoint b) {
  QTest::touchEvent(canvas.viewport(), touchScreen())
      .press(0, a, canvas.viewport())
      .press(1, b, canvas.viewport());
}
inline void pinchMove(GraphicCanvas& canvas, QPoint a, QPoint b) {
  QTest::touchEvent(canvas.viewport(), touchScreen())
      .move(0, a, canvas.viewport())
      .move(1, b, canvas.viewport());
}
inline void pinchEnd(GraphicCanvas& canvas, QPoint a, QPoint b) {
  QTest::touchEvent(canvas.viewport(), touchScreen())
      .release(0, a, canvas.viewport())
      .release(1, b, canvas.viewport());
}

// A picture whose every pixel differs from its neighbours, so that a pixel taken from the
// wrong position shows.
inline QImage patternImage(QSize size, int seed) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 5 + seed) & 255, (x * y + seed) & 255));
  return image;
}

inline QImage filledImage(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Which pixels QPainter fills for a solid disc of `radius` around `centre`, drawn without
// antialiasing on a 32-bit image of `size`.
inline QImage discMask(QSize size, QPoint centre, int radius) {
  QImage mask(size, QImage::Format_RGB32);
  mask.fill(Qt::black);
  QPainter painter(&mask);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(centre), radius, radius);
  return mask;
}

// `base` with the pixels inside each disc taken from `source` at the same positions.
inline QImage withDiscsFrom(const QImage& base, const QImage& source, const QList<QPoint>& centres,
                            int radius) {
  QImage expected = base.convertToFormat(QImage::Format_RGB32);
  for (const QPoint& centre : centres) {
    const QImage mask = discMask(base.size(), centre, radius);
    for (int y = 0; y < base.height(); ++y)
      for (int x = 0; x < base.width(); ++x)
        if (mask.pixel(x, y) == qRgb(255, 255, 255)) expected.setPixel(x, y, source.pixel(x, y));
  }
  return expected;
}
