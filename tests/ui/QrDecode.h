#pragma once
// Reads a rendered QR image back with libzxing, as a phone's scanner would.
#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

#include <QImage>
#include <QPainter>
#include <string>

// Decodes a QR image with a 4-module white margin around it, as a scanner needs.
inline std::string decodeQrWithMargin(const QImage& qr, int modules) {
  const int margin = 4 * qr.width() / modules + 1;
  QImage padded(qr.width() + 2 * margin, qr.height() + 2 * margin, QImage::Format_Grayscale8);
  padded.fill(255);
  QPainter(&padded).drawImage(margin, margin, qr);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  const ZXing::ImageView view(padded.constBits(), padded.width(), padded.height(),
                              ZXing::ImageFormat::Lum, padded.bytesPerLine());
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  return r.isValid() ? ZXing::TextUtfEncoding::ToUtf8(r.text()) : std::string();
}
