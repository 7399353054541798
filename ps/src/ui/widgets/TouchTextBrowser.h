#pragma once

#include <QTextBrowser>

// The help pane's text browser: dragging with the left button (or a finger) scrolls the text
// kinetically instead of selecting it.
class TouchTextBrowser : public QTextBrowser {
 public:
  explicit TouchTextBrowser(QWidget* parent = nullptr);
  ~TouchTextBrowser() override;
};
