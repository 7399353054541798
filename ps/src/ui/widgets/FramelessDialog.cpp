/*
 * Sets up frameless dialogs and replaces their translucent look with an opaque, masked one when
 * the screen does not composite windows. setUpFramelessDialog() has to run before
 * keepPanelOpaqueWithoutCompositor(), which takes back the translucency the former switches on.
 * WindowDrag stores the press position that later moves are measured from.
 */
#include "FramelessDialog.h"

#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#ifdef PELMAR_X11_EXTRAS
#include <QX11Info>
#endif

namespace {

// A function-local static is built on first use, so setting a probe does not depend on
// initialisation order.
std::function<bool()>& compositingProbe() {
  static std::function<bool()> probe;
  return probe;
}

// Keeps the window's mask on the panel's rectangle as the panel is laid out and resized.
class PanelMask : public QObject {
 public:
  PanelMask(QWidget* window, QWidget* panel) : QObject(window), window_(window), panel_(panel) {
    panel->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == panel_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                              event->type() == QEvent::Show)) {
      // mapTo() requires the panel to be the window itself or one of its descendants.
      window_->setMask(QRegion(QRect(panel_->mapTo(window_, QPoint(0, 0)), panel_->size())));
    }
    // The filter only watches; the panel still receives the event.
    return false;
  }

 private:
  QWidget* window_;
  QWidget* panel_;
};

}  // namespace

bool screenCompositesWindows() {
  if (compositingProbe()) return compositingProbe()();
#ifdef PELMAR_X11_EXTRAS
  if (QX11Info::isPlatformX11()) return QX11Info::isCompositingManagerRunning();
#endif
  return true;
}

void setCompositingProbe(std::function<bool()> probe) { compositingProbe() = std::move(probe); }

void keepPanelOpaqueWithoutCompositor(QWidget* window, QWidget* panel) {
  if (!panel || screenCompositesWindows()) return;
  window->setAttribute(Qt::WA_TranslucentBackground, false);
  // Translucency also switched the system background off.
  window->setAttribute(Qt::WA_NoSystemBackground, false);
  // A shadow would fall outside the panel, where the window is cut off.
  for (QWidget* w = panel; w && w != window; w = w->parentWidget()) {
    // Effects are switched off from the panel up to, but not including, the window.
    if (QGraphicsEffect* effect = w->graphicsEffect()) effect->setEnabled(false);
  }
  // The panel's own sheet outranks the rounded corners wherever they were set. A sheet changed
  // before the panel was first polished would keep the form's rules.
  const QString name = panel->objectName();
  // The added rule selects by object name, so an unnamed panel keeps its sheet.
  if (!name.isEmpty()) {
    panel->ensurePolished();
    panel->setStyleSheet(panel->styleSheet() + QStringLiteral("\n#") + name +
                         QStringLiteral("{border-radius: 0px;}"));
  }
  // The window is the filter's parent and deletes it.
  new PanelMask(window, panel);
}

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
  // An exact comparison: with a second button also held, nothing moves but the event is still
  // accepted.
  if (event->buttons() == Qt::LeftButton) {
    if (window->isMaximized() || window->isMinimized()) return false;
    for (QWidget* w : excluded) {
      if (w && w->underMouse()) return false;
    }
    for (QWidget* handle : handles) {
      if (handle && handle->underMouse()) {
        // Pressed at (30,10) with the pointer now at (50,15), the window's origin shifts by
        // (20,5). This needs event positions in window coordinates.
        window->move(window->mapToGlobal(event->pos() - m_pressPos));
        break;
      }
    }
  }
  event->accept();
  return true;
}
