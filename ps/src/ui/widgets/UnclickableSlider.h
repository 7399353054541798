#pragma once

#include <QEvent>
#include <QSlider>

// A slider whose value does not jump when the groove is clicked; the handle still drags.
// After every press it sends a plain event of type kPressedEventType to its parent widget.
class UnclickableSlider : public QSlider {
 public:
  static constexpr int kPressedEventType = QEvent::User + 1;  // 1001

  explicit UnclickableSlider(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};
