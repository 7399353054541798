#include "TouchHoldButton.h"

#include <QEvent>

TouchHoldButton::TouchHoldButton(QWidget* parent) : QPushButton(parent) {
  m_touchEnded = false;
  m_touchDisabled = false;
  setAttribute(Qt::WA_AcceptTouchEvents);
  installEventFilter(this);
}

TouchHoldButton::~TouchHoldButton() = default;

// Installed only on the button itself, so the watched object is not looked at.
bool TouchHoldButton::eventFilter(QObject* /*watched*/, QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
      if (!m_touchDisabled) emit touchBegin();
      return true;
    case QEvent::TouchEnd:
      if (m_touchDisabled) return true;
      emit touchEnd();
      m_touchEnded = true;
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      // The first mouse event after a touch end is the one synthesised from that touch.
      if (m_touchEnded) {
        m_touchEnded = false;
        return true;
      }
      return false;
    default:
      return false;
  }
}
