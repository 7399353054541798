#pragma once
// Null-tolerant setters for the update page's widgets: tests that only look at the files run
// the check without any widget.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

namespace page {

inline void setText(QLabel* label, const QString& text) {
  if (label) label->setText(text);
}
inline void setVisible(QWidget* widget, bool visible) {
  if (widget) widget->setVisible(visible);
}
inline void setEnabled(QWidget* widget, bool enabled) {
  if (widget) widget->setEnabled(enabled);
}
inline void setPage(QStackedWidget* pages, int index) {
  if (pages) pages->setCurrentIndex(index);
}

}  // namespace page
