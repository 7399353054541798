#pragma once
// Pieces of the phone picture transfer that do not need a window: the QR image of a transfer
// code and the safe file name of a received picture.
#include <QImage>
#include <QString>

// The QR symbol of text (error correction L, no border), rendered black on opaque white at
// size x size pixels. A null image when the text cannot be encoded.
QImage renderQrCode(const QString& text, int size = 240);

// Base name of a received picture from the reply's Content-Disposition header: the text after
// the first "=" (all of it when there is none), cut before its first "." — reduced to a name
// that cannot leave the picture folder: only what follows the last '/' or '\' is kept, every
// character outside [A-Za-z0-9_-] is dropped, and an empty result becomes "phone".
QString phonePictureBaseName(const QString& contentDisposition);
