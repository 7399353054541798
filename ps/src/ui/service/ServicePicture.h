#pragma once
// Pictures that arrive from the web service are outside input: their size is capped before
// anything is decoded, and every decoded picture leaves here in one pixel format.
#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// A reply body larger than this is refused whole.
constexpr qint64 kMaxServiceBodyBytes = 32 * 1024 * 1024;
// Neither side of a received picture may exceed this; read from the header, before decoding.
constexpr int kMaxServicePictureSide = 8000;

// Reads what the reply holds, at most kMaxServiceBodyBytes; false (body cleared) when it holds
// more.
bool readCappedBody(QIODevice* reply, QByteArray* body);

// The body as a picture in QImage::Format_RGB32, or a null image with the reason in *error:
// too large a body, no readable picture, or a header size beyond kMaxServicePictureSide.
QImage decodeServicePicture(const QByteArray& body, QString* error = nullptr);
