#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTimer;

// A short-lived notice near the middle of the desktop: it stays m_showTime ms, fades out and
// deletes itself. It takes no input. Create it with new, call show() and forget it.
class MessageTips : public QWidget {
  Q_OBJECT
 public:
  explicit MessageTips(QString text, QWidget* parent = nullptr);
  ~MessageTips() override;

  // Second half of the construction: font, label, fade timer, placement.
  void init();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fadeStep();

  QHBoxLayout* m_layout = nullptr;
  QLabel* m_label = nullptr;
  QString m_text;
  double m_opacity = 1.0;
  QFont m_font;
  int m_fontSize = 18;
  QColor m_textColor{255, 255, 255, 255};
  QColor m_backgroundColor{192, 192, 192, 200};
  QColor m_frameColor{211, 211, 211, 200};
  int m_frameWidth = 2;
  int m_showTime = 3500;
  int m_fadeInterval = 200;
  double m_opacityStep = 0.1;
  QTimer* m_fadeTimer = nullptr;
};
