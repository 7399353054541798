#include "MainWindow.h"

#include <QScrollBar>

void MainWindow::restoreCanvasView() {
  if (m_keepViewOnce) {
    m_keepViewOnce = false;
    if (m_canvasScale == 1.0f) return;
  }
  // setWorkImage fitted the picture again; the user's zoom and scroll go back on top of it.
  ui.wCanvas->scale(m_canvasScale, m_canvasScale);
  ui.wCanvas->horizontalScrollBar()->setValue(m_canvasScroll.x());
  ui.wCanvas->verticalScrollBar()->setValue(m_canvasScroll.y());
}
