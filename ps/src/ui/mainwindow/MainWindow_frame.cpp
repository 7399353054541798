#include "MainWindow.h"

#include <QMouseEvent>
#include <QWheelEvent>

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressPos = event->pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  QWidget* child = childAt(event->pos());
  if (child == nullptr) return;

  // Disabled cards keep the arrow; every other disabled control shows it cannot be used.
  const bool forbidden =
      !child->isEnabled() && !child->objectName().contains(QLatin1String("wTCCard"));
  setCursor(forbidden ? Qt::ForbiddenCursor : Qt::ArrowCursor);

  const bool overWindowButton = child == ui.pB_min || child == ui.pB_max || child == ui.pB_close;
  if (event->buttons() == Qt::LeftButton) {
    if (isMaximized() || isMinimized() || overWindowButton) return;
    if (child == ui.widget_3 || ui.widget_3->isAncestorOf(child)) {
      move(mapToGlobal(event->pos() - m_pressPos));
    }
  }

  const bool big = isMaximized() || isFullScreen();
  const bool hovered = child == ui.pB_max;
  const char* icon = big ? (hovered ? ":/MainWindow/res/max_r.png" : ":/MainWindow/res/normalW.png")
                         : (hovered ? ":/MainWindow/res/full_r.png" : ":/MainWindow/res/fullW.png");
  ui.pB_max->setIcon(QIcon(QString::fromLatin1(icon)));
}

void MainWindow::wheelEvent(QWheelEvent* event) { event->accept(); }
