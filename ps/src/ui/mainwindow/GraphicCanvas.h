#pragma once

#include <QGraphicsView>

// The editing and comparison canvas of the main window. The form places three of them; the
// picture, the brush and the touch handling belong to the main window's editing code.
class GraphicCanvas : public QGraphicsView {
  Q_OBJECT
 public:
  explicit GraphicCanvas(QWidget* parent = nullptr);
};
