#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QTransform>
#include <opencv2/core/mat.hpp>

class GraphicMask;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QTouchEvent;

// The zoomable picture view of the main window: the editing canvas and the two halves of the
// side-by-side comparison. It fits the picture into the view, zooms with the wheel and a
// two-finger pinch, pans the picture with a right-button drag, and carries the manual brushes
// (`ManualType` codes) and the reference-line tools. Zoom, pan and finished strokes are
// reported through the signals; the main window does the editing.
class GraphicCanvas : public QGraphicsView {
  Q_OBJECT
 public:
  explicit GraphicCanvas(QWidget* parent = nullptr);
  ~GraphicCanvas() override;

  // View.
  void setWorkImage(QImage image);
  // Shows the matrix as setWorkImage(matToImage(picture)) would and returns the image shown. The
  // pixels of the image shown before are written over when nothing else holds them and they fit
  // (the view's own pixmap, which may share them, is let go first).
  QImage setWorkPicture(const cv::Mat& picture);
  QImage workImage() const;
  void fitToView();
  void resetView();
  void fillCanvas(QColor colour);
  void setImagePos(QPointF pos);
  void zoomTo(double scale);
  double currentScale() const;
  // Takes the brush circle off the picture (a new picture, a blank canvas).
  void hideBrushCursor();
  // Paints the whole view again, with the pixels along its edges that it shares with the
  // widget around it, after the view changed (zoom, scroll, a picture shown at a kept zoom).
  void repaintWholeView();

  // Brushes and line tools.
  void setBrush(bool on, int manualType);
  void setBrushRadius(int radius);
  void setBrushTexture(QImage image);
  void setRestoreTexture(QImage image);
  void setLineImage(QImage image);
  void setDrawMode(int mode);
  void clearLinePoints();
  void setPen(int width, QColor colour);
  void setPenWidth(int width);
  void setPenAlpha(int alpha);

  // Read-only views for tests: the zoom factor since the last resetView (the value
  // signalScaleChanged reports) and the touch state (0 none, 1 one finger, 2 pinch).
  float scaleFactor() const { return m_scale; }
  int touchState() const { return m_touchState; }
  // The brush and line-tool state the main window sets.
  bool brushOn() const { return m_brushOn; }
  int manualType() const { return m_manualType; }
  int brushRadius() const { return m_brushRadius; }
  QImage brushTexture() const { return m_brushTexture; }
  QImage restoreTexture() const { return m_restoreTexture; }
  int drawMode() const { return m_drawMode; }
  int penWidth() const { return m_penWidth; }
  QColor penColor() const { return m_penColor; }
  QImage lineImage() const { return m_lineImage; }

 signals:
  void signalScaleChanged(QPoint point, float scaleNum);
  void signalPosChanged(QPointF point);
  void signalMouseBrush(QList<QPoint> points, int ManualType);
  void signalUseImageBrushed(QImage image);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showImage(const QImage& image);
  QPoint picturePoint(const QPoint& viewportPos) const;
  QPointF pictureCoordinates(const QPoint& viewportPos) const;
  void hideCursorItem();
  void showDragTip();
  void takePinchCentre(QPointF first, QPointF second);
  void zoomStep(double factor, bool in);
  // The view is the one fitToView made: not zoomed, not panned since.
  bool viewIsFitted() const;

  bool touchBegin(QTouchEvent* event, QObject* watched);
  bool touchUpdate(QTouchEvent* event, QObject* watched);
  bool touchEnd(QTouchEvent* event);

  void panPress(QMouseEvent* event);
  void panMove(QMouseEvent* event);
  void panRelease(QMouseEvent* event);

  void brushPress(QMouseEvent* event);
  void brushMove(QMouseEvent* event);
  void brushRelease(QMouseEvent* event);
  void linePress();
  void linePreview(Qt::MouseButtons buttons);
  void drawLine(QImage& target, QPoint from, QPoint to, Qt::PenCapStyle cap) const;

  QGraphicsScene* m_scene = nullptr;
  QGraphicsPixmapItem* m_pixmapItem = nullptr;
  GraphicMask* m_cursorItem = nullptr;
  QImage m_image;
  QPoint m_brushPoint;
  bool m_brushOn = false;
  int m_manualType = 0;
  int m_brushRadius = 0;
  QPoint m_pressPoint;
  QPoint m_releasePoint;
  QPointF m_panLast;
  bool m_panning = false;
  QPointF m_itemStartPos;
  bool m_restoring = false;
  QImage m_restoreTexture;
  QImage m_brushTexture;
  float m_scale = 1.0f;
  QList<QPoint> m_strokePoints;
  int m_drawMode = 888;
  int m_penWidth = 2;
  QColor m_penColor{0, 0, 0, 255};
  QImage m_lineImage;
  QList<QPoint> m_linePoints;
  QPointF m_pinchCentre;
  double m_pinchRatio = 0;
  double m_pinchRelX = 0;
  double m_pinchRelY = 0;
  double m_viewportWidth = 0;
  double m_viewportHeight = 0;
  int m_touchState = 0;
  bool m_showDragTip = true;
  // The transform the last fitToView set; false while the canvas shows no fitted picture.
  QTransform m_fitTransform;
  bool m_fitted = false;
};
