#pragma once

#include <QPushButton>

// A push button for actions that last while it is held: it reports the start and end of a
// finger touch as signals, and makes sure one physical touch does not also report through the
// mouse events the platform synthesises from it.
class TouchHoldButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TouchHoldButton(QWidget* parent = nullptr);
  ~TouchHoldButton() override;

 signals:
  void touchBegin();
  void touchEnd();

 public:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Set at a touch end; the next mouse press or release is swallowed and clears it.
  bool m_touchEnded = false;

 public:
  // Written by the owner together with setDisabled(): while true, touches are consumed silently.
  bool m_touchDisabled = false;
};
