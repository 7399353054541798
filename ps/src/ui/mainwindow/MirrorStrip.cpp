/*
 * Cuts out part of a picture, mirrors it and fades it: destination-in multiplies colour and alpha
 * alike, keeping the pixels validly premultiplied.
 */
#include "MirrorStrip.h"

#include <QColor>
#include <QPainter>

namespace mainwindow {

QImage fadedMirrorStrip(const QImage& picture, const QRect& part, int alpha) {
  QImage strip =
      picture.copy(part).mirrored(true, false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter fade(&strip);
  fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  fade.fillRect(strip.rect(), QColor(0, 0, 0, alpha));
  return strip;
}

}  // namespace mainwindow
