#include "ServicePicture.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>

bool readCappedBody(QIODevice* reply, QByteArray* body) {
  body->clear();
  if (reply == nullptr) return false;
  // One byte over the cap tells "too large" apart from "exactly the cap".
  *body = reply->read(kMaxServiceBodyBytes + 1);
  if (body->size() > kMaxServiceBodyBytes) {
    body->clear();
    return false;
  }
  return true;
}

namespace {
QImage refuse(QString* error, const QString& reason) {
  if (error != nullptr) *error = reason;
  return QImage();
}
}  // namespace

QImage decodeServicePicture(const QByteArray& body, QString* error) {
  if (body.size() > kMaxServiceBodyBytes)
    return refuse(error,
                  QStringLiteral("picture body of %1 bytes is over the limit").arg(body.size()));
  QBuffer buffer;
  buffer.setData(body);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (!size.isValid()) return refuse(error, QStringLiteral("no readable picture"));
  if (size.width() > kMaxServicePictureSide || size.height() > kMaxServicePictureSide)
    return refuse(
        error,
        QStringLiteral("picture of %1x%2 is over the limit").arg(size.width()).arg(size.height()));
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return refuse(error,
                  QStringLiteral("picture could not be decoded: %1").arg(reader.errorString()));
  if (image.size() != size)
    return refuse(error, QStringLiteral("picture size differs from its header"));
  if (error != nullptr) error->clear();
  return image.convertToFormat(QImage::Format_RGB32);
}
