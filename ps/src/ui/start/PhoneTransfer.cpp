/*
 * Draws a transfer code as a QR image and turns a Content-Disposition header into a plain file
 * name; the two functions share no state.
 */
#include "PhoneTransfer.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

QImage renderQrCode(const QString& text, int size) {
  const QByteArray data = text.toUtf8();
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(data.size(), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                        QR_ECLEVEL_L),
      &QRcode_free);
  if (!code || code->width <= 0 || size <= 0) return {};
  const int modules = code->width;
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  // Module edges at round(i * size / modules): the symbol fills the image with no border.
  auto edge = [&](int i) { return (i * size + modules / 2) / modules; };
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) {
      if (code->data[y * modules + x] & 1) {
        // Both corners of this QRect are inclusive, hence the - 1. With 29 modules at 240 pixels,
        // edge(1) is 8 and edge(2) is 17, so module 1 covers pixels 8 to 16 and neighbours meet
        // without gap or overlap.
        painter.drawRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)));
      }
    }
  }
  return image;
}

// For example, attachment; filename="IMG_12.jpg" is cut to "IMG_12 with its leading quote, and the
// character filter then drops the quote.
QString phonePictureBaseName(const QString& contentDisposition) {
  const int eq = contentDisposition.indexOf('=');
  QString name = eq >= 0 ? contentDisposition.mid(eq + 1) : contentDisposition;
  // A folder part in the name would let the service write outside the picture folder.
  const int slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  if (slash >= 0) name = name.mid(slash + 1);
  // Folders must be gone before this cut: ../a.jpg gives a, while cutting at the first dot first
  // would leave nothing.
  const int dot = name.indexOf('.');
  if (dot >= 0) name = name.left(dot);
  QString safe;
  for (const QChar c : name) {
    const ushort u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
        u == '-') {
      safe.append(c);
    }
  }
  return safe.isEmpty() ? QStringLiteral("phone") : safe;
}
