/*
 * Hands left-button drags to QScroller, which scrolls the browser with momentum.
 */
#include "TouchTextBrowser.h"

#include <QScroller>

TouchTextBrowser::TouchTextBrowser(QWidget* parent) : QTextBrowser(parent) {
  QScroller::grabGesture(this, QScroller::LeftMouseButtonGesture);
}

TouchTextBrowser::~TouchTextBrowser() = default;
