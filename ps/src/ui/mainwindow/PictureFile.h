#pragma once
// Reading a picture file as the window opens it. A plain PNG of 8-bit RGB, the kind image tools
// write, is decoded here in one pass with a whole-buffer inflater, about twice as fast as Qt's
// reader; its QImage is the one Qt makes of it, pixel for pixel and with the same format and
// metadata. Every other file, and any PNG with something unusual about it, is read by Qt.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace mainwindow {

// QImage(path), faster for a plain PNG.
QImage readPicture(const QString& path);

// The picture of a plain PNG: signature, IHDR (8-bit RGB, not interlaced), IDAT chunks and
// IEND, nothing else and nothing after, every CRC right, a zlib stream of the default window
// that inflates to exactly the rows. A null image for anything else, which Qt then reads.
QImage decodePlainPng(QByteArray file);

}  // namespace mainwindow
