/*
 * Prepares the brush circle as a finished picture in setMask, so that paint only has to draw it.
 * Both paint and boundingRect take their size from m_image, the one state they share.
 */
#include "GraphicMask.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>

namespace {
// The two circle pictures, decoded once: the cursor is rebuilt on every mouse move.
const QImage& cursorTexture(bool red) {
  static const QImage redCircle(QStringLiteral(":/MainWindow/res/red.png"));
  static const QImage blueCircle(QStringLiteral(":/MainWindow/res/blue.png"));
  return red ? redCircle : blueCircle;
}
}  // namespace

GraphicMask::GraphicMask(QGraphicsItem* parent) : QGraphicsItem(parent) {
  setMask(QSize(1, 1), 0, 0, 0);
}

GraphicMask::~GraphicMask() = default;

QRectF GraphicMask::boundingRect() const { return QRectF(0, 0, m_image.width(), m_image.height()); }

void GraphicMask::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->drawImage(boundingRect(), m_image);
}

bool GraphicMask::setMask(QSize size, uchar red, uchar green, uchar blue) {
  // Has to run before m_image is replaced: boundingRect follows that picture, and the scene must
  // still see the old bounds.
  prepareGeometryChange();
  m_image = QImage(size.width() + 40, size.height() + 40, QImage::Format_ARGB32);
  m_image.fill(QColor(red, green, blue, 0));
  if (!size.isEmpty()) {
    const QImage texture =
        cursorTexture(red == 255).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&m_image);
    painter.setPen(QPen(QColor(0, 0, 0, 0)));
    // The brush pattern starts at the picture's origin, as does the ellipse, so the scaled texture
    // fills the circle exactly.
    painter.setBrush(QBrush(texture));
    painter.drawEllipse(0, 0, size.width(), size.height());
  }
  update();
  return true;
}
