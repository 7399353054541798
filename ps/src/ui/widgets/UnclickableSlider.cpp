#include "UnclickableSlider.h"

#include <QCoreApplication>
#include <QEvent>

UnclickableSlider::UnclickableSlider(QWidget* parent) : QSlider(parent) {}

void UnclickableSlider::mousePressEvent(QMouseEvent* event) {
  const int kept = value();
  // The base starts a handle drag, or steps the value on a groove click; the step is undone.
  QSlider::mousePressEvent(event);
  setValue(kept);
  if (QWidget* parent = parentWidget()) {
    QEvent pressed(static_cast<QEvent::Type>(kPressedEventType));
    QCoreApplication::sendEvent(parent, &pressed);
  }
}
