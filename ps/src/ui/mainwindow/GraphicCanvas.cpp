#include "GraphicCanvas.h"

GraphicCanvas::GraphicCanvas(QWidget* parent) : QGraphicsView(parent) {}
