#pragma once

#include <QObject>

// Swallows mouse-wheel events of the objects it is installed on; everything else passes.
class SliderEvFilter : public QObject {
  Q_OBJECT
 public:
  explicit SliderEvFilter(QObject* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;
};
