#include "MainWindow.h"

#include <QGraphicsDropShadowEffect>
#include <QRegularExpression>

void MainWindow::initCardShadows() {
  const QRegularExpression cardFrame(QStringLiteral("^wTCCard0_\\d+$"));
  for (QWidget* frame : findChildren<QWidget*>(cardFrame)) {
    // wTCCard0_31 holds no card of its own.
    if (frame->objectName() == QLatin1String("wTCCard0_31")) continue;
    frame->setGraphicsEffect(newCardShadow());
  }
}

QGraphicsDropShadowEffect* MainWindow::newCardShadow() {
  // No parent: the frame it is set on owns it.
  auto* shadow = new QGraphicsDropShadowEffect();
  shadow->setOffset(0, 0);
  shadow->setBlurRadius(8);
  shadow->setColor(QColor(0, 0, 0, 26));
  return shadow;
}
