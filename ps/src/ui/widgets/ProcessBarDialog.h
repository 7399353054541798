#pragma once

#include <QDialog>

class QTimer;

// A borderless busy spinner: a coloured 270-degree ring turning once every 3.6 s, drawn on a
// transparent 400 x 400 window. It turns from construction on, also while hidden.
class ProcessBarDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProcessBarDialog(QWidget* parent = nullptr);
  ~ProcessBarDialog() override;

  // Current rotation of the ring in degrees, 0 <= value < 360.
  double rotation() const { return m_rotation; }

 private slots:
  void updaterRotation();
  void keyPressEvent(QKeyEvent* event) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double m_rotation = 0;
  QTimer* m_timer = nullptr;
};
