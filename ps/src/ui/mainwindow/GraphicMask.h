#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QSize>

// The brush cursor: a circle the size of the brush that stands in for the mouse cursor over
// the picture. The canvas sizes, colours and places it; the item only draws a prepared
// picture, the circle in its top-left corner.
class GraphicMask : public QGraphicsItem {
 public:
  explicit GraphicMask(QGraphicsItem* parent = nullptr);
  ~GraphicMask() override;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
             QWidget* widget = nullptr) override;

  // Rebuilds the cursor picture: a circle of `size` in a transparent picture 40 pixels wider
  // and higher. Red 255 picks the red circle, anything else the turquoise one (the colour
  // bytes only choose the texture). A 0 x 0 size hides the cursor. Always true.
  bool setMask(QSize size, uchar red, uchar green, uchar blue);

 private:
  QImage m_image;
};
