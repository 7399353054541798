#pragma once

#include <QLinearGradient>
#include <QProgressBar>

class QTimer;

// A progress bar that, whatever its value, runs a highlight growing from the left in
// kStepCount steps of 100 ms and starting again: the busy animation of the loading dialog.
class MyProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit MyProgressBar(QWidget* parent = nullptr);
  ~MyProgressBar() override;

  // Current animation step, 0..stepCount().
  int step() const { return m_step; }
  int stepCount() const { return m_stepCount; }
  // One animation tick: 0, 1, ..., stepCount(), 0, ...
  void advanceStep();

  // The highlight's fill for a highlight `x` pixels wide and `height` high. The pale middle stop
  // sits 40 pixels before the highlight's end and is left out while the highlight is narrower.
  static QLinearGradient highlightGradient(double x, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_step = 0;
  int m_stepCount = 6;
  QTimer* m_timer = nullptr;
};
