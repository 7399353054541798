#pragma once

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QTranslator>
#include <QtTest>
#include <memory>

// Installs one of the compiled translations (CH, EN, KR) for the lifetime of the returned
// object; an empty language leaves the source texts.
inline std::unique_ptr<QTranslator> installTranslation(const QString& language) {
  auto translator = std::make_unique<QTranslator>();
  if (language.isEmpty()) return translator;
  if (!translator->load(":/translations/translations/PelMar_" + language + ".qm")) return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

// The forms ask for "微软雅黑"; on Linux an installed CJK font stands in, as in main().
inline void substituteCjkFonts() {
  for (const char* family : {"微软雅黑", "Microsoft YaHei UI", "Microsoft YaHei"}) {
    QFont::insertSubstitutions(QString::fromUtf8(family),
                               {"Noto Sans CJK SC", "Noto Sans CJK KR", "WenQuanYi Micro Hei"});
  }
}

// Delivers a mouse event straight to `w` (position in w's coordinates), through the event
// filters, with the buttons that are held given explicitly.
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The window as the user sees it over a light grey desktop (shown and exposed first).
inline QImage captureOverDesktop(QWidget* window, int settleMs = 50) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) qWarning("window not exposed");
  QTest::qWait(settleMs);
  const QPixmap pixmap = window->grab();
  QImage image(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(200, 200, 200));
  QPainter painter(&image);
  painter.drawPixmap(0, 0, pixmap);
  return image;
}

// Saves a screenshot as $PELMAR_SHOTS_DIR/<name>.png when that variable is set.
inline bool saveShot(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("PELMAR_SHOTS_DIR");
  if (dir.isEmpty()) return true;
  QDir().mkpath(dir);
  return image.save(dir + "/" + name + ".png");
}
