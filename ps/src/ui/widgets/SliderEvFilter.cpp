/*
 * Returning true ends delivery, so a watched object's own wheel handler never runs.
 */
#include "SliderEvFilter.h"

#include <QEvent>

SliderEvFilter::SliderEvFilter(QObject* parent) : QObject(parent) {}

bool SliderEvFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) return true;
  return QObject::eventFilter(watched, event);
}
