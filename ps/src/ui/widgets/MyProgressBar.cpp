/*
 * Paints a repeating highlight over the ordinary progress bar. A timer advances m_step, and
 * paintEvent() turns the step into a width filled by highlightGradient().
 */
#include "MyProgressBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>

MyProgressBar::MyProgressBar(QWidget* parent) : QProgressBar(parent) {
  m_step = 0;
  m_stepCount = 6;
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, &MyProgressBar::advanceStep);
  m_timer->start(100);
}

MyProgressBar::~MyProgressBar() {
  if (m_timer && m_timer->isActive()) {
    m_timer->stop();
    delete m_timer;
    m_timer = nullptr;
  }
}

void MyProgressBar::advanceStep() {
  // The tick does not repaint: paintEvent keeps requesting the next paint itself.
  m_step = m_step < m_stepCount ? m_step + 1 : 0;
}

QLinearGradient MyProgressBar::highlightGradient(double x, int height) {
  QLinearGradient gradient(QPointF(0, 0), QPointF(x, height));
  gradient.setColorAt(0, QColor(232, 232, 232, 255));
  // A width of 200 puts the stop at 0.8, which is pixel 160; a width of 30 gives a negative
  // position, which is skipped.
  const double middle = 1.0 - 40.0 / x;
  if (middle >= 0.0 && middle <= 1.0) gradient.setColorAt(middle, QColor(254, 193, 190, 255));
  gradient.setColorAt(1, QColor(232, 232, 232, 255));
  return gradient;
}

void MyProgressBar::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  // Step 0 shows the plain bar and keeps its zero width out of the gradient's division.
  if (m_step != 0) {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    // Step 3 of 6 on contents 300 pixels wide gives 150.
    const double x = double(m_step) / m_stepCount * contents.width();
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0, 0));
    painter.setBrush(highlightGradient(x, contents.height()));
    painter.drawRoundedRect(QRect(contents.topLeft(), QSize(int(x), contents.height())), 8, 8,
                            Qt::AbsoluteSize);
  }
  // update() only queues a paint, so this does not recurse.
  update();
}
