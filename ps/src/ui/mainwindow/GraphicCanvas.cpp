#include "GraphicCanvas.h"

#include <QBrush>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>
#include <utility>

#include "GraphicMask.h"
#include "ImageConversion.h"
#include "MessageTips.h"

namespace {
constexpr double kWheelStep = 1.2;
constexpr double kPinchStep = 1.07;
constexpr int kRestoreType = 999;
constexpr int kLineOff = 888;
// The highlight strokes mark a wider circle than the brush radius.
constexpr double kHighlightWidening = 1.4;

bool isTextureBrush(int type) { return type == 2 || type == 3; }
bool isHighlightStroke(int type) { return type == 5 || type == 6 || type == 8; }
// The brushes that show the cursor circle: every manual type and the restore brush, switched on.
bool isPaintingType(bool on, int type) {
  return on && ((type >= 1 && type <= 8) || type == kRestoreType);
}

// Paints `source` into `target` inside the circle: each pixel of the circle takes the source
// pixel at the same position; the circle is clipped to the target's opaque area.
void paintTextureCircle(QImage& target, const QImage& source, QPoint centre, int radius) {
  QPainter painter(&target);
  painter.setPen(QPen(QColor(0, 0, 0, 0)));
  painter.setBrush(QBrush(QPixmap::fromImage(source)));
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.drawEllipse(QPointF(centre), radius, radius);
}
}  // namespace

GraphicCanvas::GraphicCanvas(QWidget* parent) : QGraphicsView(parent) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_MouseTracking);
  viewport()->setAttribute(Qt::WA_MouseTracking);
  installEventFilter(this);
  viewport()->installEventFilter(this);
  setStyleSheet(QStringLiteral("background-color:rgba(0, 0, 0,0);"));

  m_scene = new QGraphicsScene(this);
  m_pixmapItem = new QGraphicsPixmapItem();
  m_pixmapItem->setTransformationMode(Qt::SmoothTransformation);
  m_cursorItem = new GraphicMask();
  m_scene->addItem(m_pixmapItem);
  m_scene->addItem(m_cursorItem);
  m_pixmapItem->setZValue(-2);
  m_cursorItem->setZValue(-1);
  setScene(m_scene);

  m_image = QImage(10, 10, QImage::Format_RGB32);
  m_image.fill(Qt::white);
  showImage(m_image);
  update();
  fitToView();

  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setCacheMode(QGraphicsView::CacheBackground);

  m_itemStartPos = m_pixmapItem->pos();
  m_showDragTip = true;
  m_scale = 1.0f;
  m_touchState = 0;
  m_drawMode = kLineOff;
}

GraphicCanvas::~GraphicCanvas() {
  delete m_pixmapItem;
  delete m_cursorItem;
}

// --- View -------------------------------------------------------------------------------

void GraphicCanvas::showImage(const QImage& image) {
  m_pixmapItem->setPixmap(QPixmap::fromImage(image));
}

void GraphicCanvas::setWorkImage(QImage image) {
  m_image = std::move(image);
  showImage(m_image);
  fitToView();
}

QImage GraphicCanvas::setWorkPicture(const cv::Mat& picture) {
  // On the raster platforms the pixmap shares the image's pixels. The canvas owns m_image's pixels
  // as the brushes do, which paint into them.
  m_pixmapItem->setPixmap(QPixmap());
  setWorkImage(mainwindow::matToImage(picture, std::move(m_image)));
  return m_image;
}

QImage GraphicCanvas::workImage() const { return m_image; }

void GraphicCanvas::fitToView() {
  QRectF r = m_pixmapItem->boundingRect();
  const double w = width();
  const double h = height();
  if (h == 0 || r.width() == 0) return;
  // Widen the rectangle on the side where the view has room, so the picture stays centred
  // with its aspect ratio.
  if (w / h > r.width() / r.height()) {
    const double newWidth = r.height() / h * w;
    r.setLeft(r.left() - (newWidth - r.width()) / 2);
    r.setWidth(newWidth);
  } else {
    const double newHeight = r.width() / w * h;
    r.setTop(r.top() - (newHeight - r.height()) / 2);
    r.setHeight(newHeight);
  }
  fitInView(r, Qt::IgnoreAspectRatio);
  m_fitTransform = transform();
  m_fitted = true;
}

bool GraphicCanvas::viewIsFitted() const {
  return m_fitted && transform() == m_fitTransform && m_pixmapItem->pos() == m_itemStartPos;
}

void GraphicCanvas::resetView() {
  m_scene->setSceneRect(0, 0, m_image.width(), m_image.height());
  m_scale = 1.0f;
  m_pixmapItem->setPos(m_itemStartPos);
  m_showDragTip = true;
}

void GraphicCanvas::fillCanvas(QColor colour) {
  m_image = QImage(10, 10, QImage::Format_RGB32);
  m_image.fill(colour);
  showImage(m_image);
  // A blank canvas is no fitted picture, and nothing on it can be painted.
  m_fitted = false;
  hideBrushCursor();
  update();
}

void GraphicCanvas::setImagePos(QPointF pos) {
  m_pixmapItem->setPos(pos);
  update();
}

void GraphicCanvas::zoomTo(double scale) {
  const QPointF topLeft = mapToScene(QPoint(0, 0));
  const QPointF topRight = mapToScene(QPoint(width(), 0));
  const QPointF bottomLeft = mapToScene(QPoint(0, height()));
  const QPointF centre = QRectF(topLeft, QPointF(topRight.x(), bottomLeft.y())).center();
  QRectF r(0, 0, width() / scale, height() / scale);
  r.moveCenter(centre);
  fitInView(r, Qt::IgnoreAspectRatio);
}

double GraphicCanvas::currentScale() const {
  const int w = width();
  return w / (mapToScene(QPoint(w, 0)).x() - mapToScene(QPoint(0, 0)).x());
}

// --- Brush and line settings ------------------------------------------------------------

void GraphicCanvas::setBrush(bool on, int manualType) {
  m_brushOn = on;
  m_manualType = manualType;
  m_strokePoints.clear();
  // A restore stroke never outlives a change of brush.
  m_restoring = false;
  // Without a painting brush the circle must not wait for the pointer to leave it behind.
  if (!isPaintingType(on, manualType)) hideBrushCursor();
}

void GraphicCanvas::setBrushRadius(int radius) { m_brushRadius = radius; }

void GraphicCanvas::setBrushTexture(QImage image) { m_brushTexture = std::move(image); }

void GraphicCanvas::setRestoreTexture(QImage image) { m_restoreTexture = std::move(image); }

void GraphicCanvas::setLineImage(QImage image) { m_lineImage = std::move(image); }

void GraphicCanvas::setDrawMode(int mode) {
  m_drawMode = mode;
  m_linePoints.clear();
}

void GraphicCanvas::clearLinePoints() { m_linePoints.clear(); }

void GraphicCanvas::setPen(int width, QColor colour) {
  m_penWidth = width;
  m_penColor = colour;
}

void GraphicCanvas::setPenWidth(int width) { m_penWidth = width; }

void GraphicCanvas::setPenAlpha(int alpha) { m_penColor.setAlpha(alpha); }

// --- Events -----------------------------------------------------------------------------

bool GraphicCanvas::event(QEvent* event) { return QGraphicsView::event(event); }

void GraphicCanvas::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // The picture was fitted for the old size (the window manager maximises after the first
  // fit): a fitted view is fitted again, a zoomed or dragged one keeps its scale.
  if (viewIsFitted()) fitToView();
}

void GraphicCanvas::paintEvent(QPaintEvent* event) {
  // Brush strokes paint in the move handler; a paint event only shows the scene.
  QGraphicsView::paintEvent(event);
}

void GraphicCanvas::wheelEvent(QWheelEvent* event) {
  // The dominant direction's angle, as the classic single wheel delta.
  const QPoint angle = event->angleDelta();
  const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
  const QPointF p = event->position();
  const QPointF s = mapToScene(p.toPoint());
  zoomStep(kWheelStep, delta > 0);

  // Keep the scene point under the mouse.
  const QPointF q = transform().map(s);
  const QPoint scroll(int(q.x() - p.x()), int(q.y() - p.y()));
  horizontalScrollBar()->setValue(scroll.x());
  verticalScrollBar()->setValue(scroll.y());
  repaintWholeView();
  emit signalScaleChanged(scroll, m_scale);
  event->accept();
}

void GraphicCanvas::zoomStep(double factor, bool in) {
  if (in) {
    scale(factor, factor);
    m_scale *= factor;
  } else {
    scale(1 / factor, 1 / factor);
    m_scale /= factor;
  }
}

// --- Touch ------------------------------------------------------------------------------

namespace {
// Touch points are relative to the widget that received the event: the canvas or its
// viewport. The pinch works in viewport pixels.
QPointF viewportOffset(QObject* watched, QWidget* viewport) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget == viewport) return QPointF(0, 0);
  return QPointF(viewport->mapFrom(widget, QPoint(0, 0)));
}
}  // namespace

bool GraphicCanvas::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
      return touchBegin(static_cast<QTouchEvent*>(event), watched);
    case QEvent::TouchUpdate:
      return touchUpdate(static_cast<QTouchEvent*>(event), watched);
    case QEvent::TouchEnd:
    // A cancelled touch ends the gesture as well; otherwise the mouse stays ignored.
    case QEvent::TouchCancel:
      return touchEnd(static_cast<QTouchEvent*>(event));
    default:
      return false;
  }
}

bool GraphicCanvas::touchBegin(QTouchEvent* event, QObject* watched) {
  const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
  if (points.size() == 1 && m_touchState == 0) {
    m_touchState = 1;
    return false;
  }
  if (points.size() != 2) return false;
  const QPointF offset = viewportOffset(watched, viewport());
  showDragTip();
  m_touchState = 2;
  takePinchCentre(points.first().pos() + offset, points.last().pos() + offset);
  update();
  event->accept();
  return true;
}

bool GraphicCanvas::touchUpdate(QTouchEvent* event, QObject* watched) {
  const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
  if (points.size() != 2) {
    hideCursorItem();
    return false;
  }
  const QTouchEvent::TouchPoint& first = points.first();
  const QTouchEvent::TouchPoint& last = points.last();
  const double startLength = QLineF(first.startPos(), last.startPos()).length();
  // Fingers that started on the same spot give no ratio: no zoom step.
  const double ratio =
      startLength > 0 ? QLineF(first.pos(), last.pos()).length() / startLength : m_pinchRatio;

  if (m_touchState == 1) {
    // The second finger came later.
    const QPointF offset = viewportOffset(watched, viewport());
    showDragTip();
    m_touchState = 2;
    takePinchCentre(first.pos() + offset, last.pos() + offset);
  }
  // One step per update in the direction the fingers moved, however far they moved.
  if (ratio > m_pinchRatio) {
    zoomStep(kPinchStep, true);
  } else if (ratio < m_pinchRatio) {
    zoomStep(kPinchStep, false);
  }
  m_pinchRatio = ratio;

  const QPointF q = transform().map(m_pinchCentre);
  const QPoint scroll(int(q.x() - m_viewportWidth * m_pinchRelX),
                      int(q.y() - m_viewportHeight * m_pinchRelY));
  horizontalScrollBar()->setValue(scroll.x());
  verticalScrollBar()->setValue(scroll.y());
  repaintWholeView();
  emit signalScaleChanged(scroll, m_scale);

  hideCursorItem();
  update();
  event->accept();
  return true;
}

bool GraphicCanvas::touchEnd(QTouchEvent* event) {
  m_touchState = 0;
  // A stroke that a pinch interrupted is over: nothing is painted after it.
  m_restoring = false;
  hideCursorItem();
  update();
  event->accept();
  return true;
}

void GraphicCanvas::showDragTip() {
  if (!m_showDragTip) return;
  auto* tips = new MessageTips(QStringLiteral("长按图片进行拖动"), this);
  tips->show();
  m_showDragTip = false;
}

void GraphicCanvas::takePinchCentre(QPointF first, QPointF second) {
  const double cx = qAbs(first.x() + second.x()) / 2;
  const double cy = qAbs(first.y() + second.y()) / 2;
  m_pinchCentre = mapToScene(QPoint(int(cx), int(cy)));
  m_viewportWidth = viewport()->width();
  m_viewportHeight = viewport()->height();
  m_pinchRelX = cx / m_viewportWidth;
  m_pinchRelY = cy / m_viewportHeight;
}

void GraphicCanvas::hideCursorItem() { m_cursorItem->setMask(QSize(0, 0), 0, 0, 0); }

void GraphicCanvas::repaintWholeView() {
  viewport()->update();
  // Under a fractional screen scale the view's edge rows and columns straddle device pixels
  // shared with the widgets around it; a partial repaint can leave there a line of an earlier
  // view that the view's own repaints never cover again. Those widgets may lie further out
  // than the parent, so the window repaints the view's rectangle grown by one pixel.
  QWidget* top = window();
  top->update(QRect(mapTo(top, QPoint(0, 0)), size()).adjusted(-1, -1, 1, 1));
}

void GraphicCanvas::hideBrushCursor() {
  hideCursorItem();
  viewport()->update();
}

// --- Mouse dispatch ---------------------------------------------------------------------

void GraphicCanvas::mousePressEvent(QMouseEvent* event) {
  if (m_touchState == 2) return;
  if (event->button() == Qt::RightButton) {
    panPress(event);
    return;
  }
  brushPress(event);
}

void GraphicCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (m_touchState == 2) return;
  if (event->buttons() == Qt::RightButton) {
    panMove(event);
    return;
  }
  brushMove(event);
}

void GraphicCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (m_touchState == 1) {
    hideCursorItem();
    update();
  }
  if (m_touchState == 2) {
    // The pinch took over: the stroke ends here without a result.
    m_restoring = false;
    return;
  }
  if (event->button() == Qt::RightButton) {
    panRelease(event);
    return;
  }
  brushRelease(event);
}

// --- Right-button pan -------------------------------------------------------------------

void GraphicCanvas::panPress(QMouseEvent* event) {
  setDragMode(QGraphicsView::ScrollHandDrag);
  m_panLast = event->localPos();
  m_panning = true;
  QGraphicsView::mousePressEvent(event);
}

void GraphicCanvas::panMove(QMouseEvent* event) {
  if (!m_panning) {
    QGraphicsView::mouseMoveEvent(event);
    return;
  }
  // The picture follows the mouse in scene units, so the zoom divides the distance.
  const QPointF d = (event->localPos() - m_panLast) / m_scale;
  m_panLast = event->localPos();
  const QPointF pos = m_pixmapItem->pos() + d;
  m_pixmapItem->setPos(pos);
  emit signalPosChanged(pos);
}

void GraphicCanvas::panRelease(QMouseEvent* event) {
  if (m_panning) {
    setDragMode(QGraphicsView::NoDrag);
    m_panning = false;
  }
  QGraphicsView::mouseReleaseEvent(event);
}

// --- Brushes and line tools -------------------------------------------------------------

QPointF GraphicCanvas::pictureCoordinates(const QPoint& viewportPos) const {
  return m_pixmapItem->mapFromScene(mapToScene(viewportPos));
}

QPoint GraphicCanvas::picturePoint(const QPoint& viewportPos) const {
  const QPointF p = pictureCoordinates(viewportPos);
  return QPoint(int(p.x()), int(p.y()));  // truncated toward zero
}

void GraphicCanvas::drawLine(QImage& target, QPoint from, QPoint to, Qt::PenCapStyle cap) const {
  QPainter painter(&target);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(m_penColor, m_penWidth);
  pen.setCapStyle(cap);
  painter.setPen(pen);
  painter.drawLine(from, to);
}

void GraphicCanvas::brushPress(QMouseEvent* event) {
  m_pressPoint = picturePoint(event->pos());
  linePress();
  if (m_brushOn && !m_restoring && m_manualType == kRestoreType) m_restoring = true;
}

void GraphicCanvas::linePress() {
  if (m_drawMode == 1) {
    if (m_linePoints.size() < 2) m_linePoints.append(m_pressPoint);
    if (m_linePoints.size() == 2) {
      drawLine(m_lineImage, m_linePoints[0], m_linePoints[1], Qt::SquareCap);
      showImage(m_lineImage);
      m_linePoints.clear();
      viewport()->update();
    }
  } else if (m_drawMode == 2) {
    // Two segments that share the middle click.
    if (m_linePoints.size() < 3) m_linePoints.append(m_pressPoint);
    if (m_linePoints.size() == 2) {
      drawLine(m_lineImage, m_linePoints[0], m_linePoints[1], Qt::RoundCap);
      showImage(m_lineImage);
    } else if (m_linePoints.size() == 3) {
      drawLine(m_lineImage, m_linePoints[1], m_linePoints[2], Qt::RoundCap);
      showImage(m_lineImage);
      m_linePoints.clear();
    }
  }
}

void GraphicCanvas::linePreview(Qt::MouseButtons buttons) {
  if ((m_drawMode == 1 || m_drawMode == 2) && m_linePoints.size() == 1) {
    // A rubber band on a copy: only the next click keeps a line.
    QImage preview = m_lineImage.copy();
    drawLine(preview, m_linePoints[0], m_brushPoint, Qt::SquareCap);
    showImage(preview);
  } else if (m_drawMode == 2 && m_linePoints.size() == 2) {
    QImage preview = m_lineImage.copy();
    drawLine(preview, m_linePoints[1], m_brushPoint, Qt::RoundCap);
    showImage(preview);
  } else if (m_drawMode == 3 && buttons == Qt::LeftButton) {
    drawLine(m_lineImage, m_pressPoint, m_brushPoint, Qt::RoundCap);
    showImage(m_lineImage);
    viewport()->update();
    m_pressPoint = m_brushPoint;
  }
}

void GraphicCanvas::brushMove(QMouseEvent* event) {
  setCursor(Qt::BlankCursor);
  const QPointF exact = pictureCoordinates(event->pos());
  m_brushPoint = QPoint(int(exact.x()), int(exact.y()));
  linePreview(event->buttons());

  if (!m_brushOn) {
    hideCursorItem();
    setCursor(Qt::ArrowCursor);
    return;
  }
  const QSize pictureSize = m_pixmapItem->pixmap().size();
  const bool overPicture = exact.x() >= 0 && exact.x() <= pictureSize.width() && exact.y() >= 0 &&
                           exact.y() <= pictureSize.height();
  if (!overPicture) {
    setCursor(Qt::ArrowCursor);
    return;
  }

  const int r = m_brushRadius;
  if (m_manualType == kRestoreType) {
    m_cursorItem->setMask(QSize(3 * r, 3 * r), 60, 238, 230);
  } else {
    m_cursorItem->setMask(QSize(3 * r, 3 * r), 255, 0, 0);
  }
  // Centre the cursor circle on the pointer, wherever the picture was panned to.
  const QPointF shift = m_pixmapItem->pos() - m_itemStartPos;
  m_cursorItem->setPos(exact.x() + shift.x() - 1.5 * r, exact.y() + shift.y() - 1.5 * r);
  update();

  if (event->buttons() != Qt::LeftButton) return;
  if (isTextureBrush(m_manualType)) {
    paintTextureCircle(m_image, m_brushTexture, m_brushPoint, r);
  } else if (isHighlightStroke(m_manualType)) {
    paintTextureCircle(m_image, m_brushTexture, m_brushPoint, int(r * kHighlightWidening));
    m_strokePoints.append(m_brushPoint);
  } else if (m_manualType == kRestoreType && m_restoring) {
    paintTextureCircle(m_image, m_restoreTexture, m_brushPoint, r);
  } else {
    return;
  }
  showImage(m_image);
  viewport()->update();
}

void GraphicCanvas::brushRelease(QMouseEvent* event) {
  if (!m_brushOn) {
    m_restoring = false;
    return;
  }
  m_releasePoint = picturePoint(event->pos());
  const QList<QPoint> points{m_pressPoint, m_releasePoint};
  // Restore strokes hand back a picture, never points.
  if (!m_restoring && !isTextureBrush(m_manualType) && !isHighlightStroke(m_manualType) &&
      m_manualType != kRestoreType) {
    emit signalMouseBrush(points, m_manualType);
  }
  if (isHighlightStroke(m_manualType)) {
    emit signalMouseBrush(m_strokePoints, m_manualType);
    m_strokePoints.clear();
  }
  if (isTextureBrush(m_manualType)) emit signalUseImageBrushed(m_image);
  if (m_restoring) emit signalUseImageBrushed(m_image);
  m_restoring = false;
}
