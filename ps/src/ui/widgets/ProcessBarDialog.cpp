#include "ProcessBarDialog.h"

#include <QConicalGradient>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "FramelessDialog.h"

ProcessBarDialog::ProcessBarDialog(QWidget* parent) : QDialog(parent) {
  m_rotation = 0;
  resize(400, 400);
  // No parent: the timer is the dialog's own and goes in the destructor.
  m_timer = new QTimer();
  connect(m_timer, &QTimer::timeout, this, &ProcessBarDialog::updaterRotation);
  m_timer->start(10);
  setModal(true);
  setUpFramelessDialog(this, Qt::Dialog | Qt::FramelessWindowHint);
  if (!screenCompositesWindows()) {
    // Its clear pixels would show black: an opaque window cut to the ring's disc instead.
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_NoSystemBackground, false);
  }
}

void ProcessBarDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (testAttribute(Qt::WA_TranslucentBackground)) return;
  // The ring's outer edge: 80 of the 200 drawing units across the shorter side.
  const int across = std::min(width(), height()) * 80 / 200 + 2;
  setMask(QRegion(QRect((width() - across) / 2, (height() - across) / 2, across, across),
                  QRegion::Ellipse));
}

ProcessBarDialog::~ProcessBarDialog() {
  delete m_timer;
  m_timer = nullptr;
}

void ProcessBarDialog::updaterRotation() {
  m_rotation += 1;
  if (m_rotation == 360) m_rotation = 0;
  update();
}

void ProcessBarDialog::keyPressEvent(QKeyEvent* event) {
  if (isSwallowedDialogKey(event)) return;
  QDialog::keyPressEvent(event);
}

void ProcessBarDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // A drawing space 200 units across the shorter side, centred.
  painter.translate(width() / 2, height() / 2);
  const double scale = std::min(width(), height()) / 200.0;
  painter.scale(scale, scale);

  QConicalGradient gradient(0, 0, 0);
  gradient.setColorAt(0, QColor(252, 90, 79, 255));
  gradient.setColorAt(1, QColor(252, 123, 114, 100));

  const QRectF outer(-40, -40, 80, 80);
  QPainterPath pie;
  pie.arcTo(outer, 0, 270);
  QPainterPath hole;
  hole.addEllipse(outer.adjusted(10, 10, -10, -10));
  const QPainterPath ring = pie.subtracted(hole);

  painter.setBrush(gradient);
  painter.setPen(Qt::NoPen);
  painter.rotate(m_rotation);
  painter.drawPath(ring);
}
