#include "MessageTips.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "FramelessDialog.h"

MessageTips::MessageTips(QString text, QWidget* parent) : QWidget(parent) {
  m_layout = new QHBoxLayout(this);
  m_label = new QLabel(this);
  setWindowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint |
                 Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_TranslucentBackground);
  keepPanelOpaqueWithoutCompositor(this, this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_DeleteOnClose);
  m_text = std::move(text);
  m_layout->addWidget(m_label);
  init();
}

MessageTips::~MessageTips() = default;

void MessageTips::init() {
  setWindowOpacity(m_opacity);

  m_font = QFont(QStringLiteral("微软雅黑"), m_fontSize, QFont::Bold, false);
  m_label->setFont(m_font);
  m_label->setText(m_text);
  m_label->setAlignment(Qt::AlignCenter);
  QPalette palette = m_label->palette();
  palette.setColor(QPalette::All, QPalette::WindowText, m_textColor);
  m_label->setPalette(palette);

  m_fadeTimer = new QTimer(this);
  m_fadeTimer->setTimerType(Qt::PreciseTimer);
  connect(m_fadeTimer, &QTimer::timeout, this, &MessageTips::fadeStep);
  // Bound to the toast: if it is gone before the delay ends, nothing happens.
  QTimer::singleShot(m_showTime, Qt::PreciseTimer, this,
                     [this] { m_fadeTimer->start(m_fadeInterval); });

  // Centre of the whole desktop (all screens), from the size the toast has before its layout
  // runs; shown, it grows from that corner.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->virtualGeometry();
    move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MessageTips::fadeStep() {
  if (m_opacity <= 0) {
    m_fadeTimer->stop();
    close();  // deletes the toast
    return;
  }
  m_opacity -= m_opacityStep;
  setWindowOpacity(m_opacity);
}

void MessageTips::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setBrush(QBrush(m_backgroundColor, Qt::SolidPattern));
  painter.setPen(
      QPen(QBrush(m_frameColor), m_frameWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  // Square where no compositor shows the rounded corners' clear pixels.
  const int radius = testAttribute(Qt::WA_TranslucentBackground) ? 15 : 0;
  painter.drawRoundedRect(QRect(0, 0, width(), height()), radius, radius, Qt::AbsoluteSize);
}
