#include "FramelessDialog.h"

#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>

QGraphicsDropShadowEffect* setUpFramelessDialog(QDialog* dialog, Qt::WindowFlags flags,
                                                QWidget* shadowPanel) {
  dialog->setAttribute(Qt::WA_TranslucentBackground);
  dialog->setWindowFlags(flags | Qt::FramelessWindowHint);
  if (!shadowPanel) return nullptr;
  auto* shadow = new QGraphicsDropShadowEffect(dialog);
  shadow->setOffset(0, 0);
  shadow->setColor(QColor(80, 80, 80, 255));
  shadow->setBlurRadius(20);
  shadowPanel->setGraphicsEffect(shadow);
  return shadow;
}

bool isSwallowedDialogKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Enter;
}

void WindowDrag::press(const QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressPos = event->pos();
}

bool WindowDrag::move(QWidget* window, QMouseEvent* event, std::initializer_list<QWidget*> handles,
                      std::initializer_list<QWidget*> excluded) const {
  if (event->buttons() == Qt::LeftButton) {
    if (window->isMaximized() || window->isMinimized()) return false;
    for (QWidget* w : excluded) {
      if (w && w->underMouse()) return false;
    }
    for (QWidget* handle : handles) {
      if (handle && handle->underMouse()) {
        window->move(window->mapToGlobal(event->pos() - m_pressPos));
        break;
      }
    }
  }
  event->accept();
  return true;
}
