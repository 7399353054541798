#pragma once
// Name rules and sizes of an opened picture.
#include <QSize>
#include <QString>

namespace mainwindow {

// The road marker of a picture file: the base name (before the first ".") split at "_"; with
// more than two parts, the second-to-last part ("front", "side" or anything else), otherwise
// empty. abc_front_01.png gives "front"; photo_front.jpg and my.photo_front_1.png give none.
QString roadMarker(const QString& path);

// The size a picture is analysed and edited at: at most 2,000,000 pixels, aspect ratio kept
// as the single-precision rule computes it (4000 x 3000 gives 1632 x 1224).
QSize downscaledSize(const QSize& size);

}  // namespace mainwindow
