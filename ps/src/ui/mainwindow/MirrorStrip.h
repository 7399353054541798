#pragma once
// The half of the face that the mirror card copies over the other half, before it is laid on.
#include <QImage>
#include <QRect>

namespace mainwindow {

// The part `part` of `picture`, flipped left to right, as a premultiplied picture whose every
// pixel carries `alpha` (0 transparent, 255 opaque): laid over the other half it lets that half
// show through by 255 - alpha. Premultiplied first, since the engine's pictures (RGB32) have no
// alpha to fade.
QImage fadedMirrorStrip(const QImage& picture, const QRect& part, int alpha);

}  // namespace mainwindow
