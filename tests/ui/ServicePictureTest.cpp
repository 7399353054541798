// Pictures from the web service: the caps hold before decoding and every picture comes out RGB32.
#include <QBuffer>
#include <QImage>
#include <QtTest>

#include "ServicePicture.h"

namespace {
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QImage filled(int w, int h, QImage::Format format, QColor color) {
  QImage image(w, h, format);
  image.fill(color);
  return image;
}
}  // namespace

class ServicePictureTest : public QObject {
  Q_OBJECT

 private slots:
  void decodes_data();
  void decodes();
  void bodyCap();
};

void ServicePictureTest::decodes_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QSize>("size");  // invalid: refused
  const QColor red(200, 10, 20);
  QTest::newRow("png") << encoded(filled(12, 7, QImage::Format_RGB32, red), "PNG") << QSize(12, 7);
  QTest::newRow("png with alpha") << encoded(filled(5, 5, QImage::Format_ARGB32,
                                                    QColor(200, 10, 20, 80)),
                                             "PNG")
                                  << QSize(5, 5);
  QTest::newRow("jpeg") << encoded(filled(16, 16, QImage::Format_RGB888, red), "JPG")
                        << QSize(16, 16);
  QTest::newRow("side at the limit")
      << encoded(filled(kMaxServicePictureSide, 1, QImage::Format_Grayscale8, red), "PNG")
      << QSize(kMaxServicePictureSide, 1);
  QTest::newRow("width over the limit")
      << encoded(filled(kMaxServicePictureSide + 1, 1, QImage::Format_Grayscale8, red), "PNG")
      << QSize();
  QTest::newRow("height over the limit")
      << encoded(filled(1, kMaxServicePictureSide + 1, QImage::Format_Grayscale8, red), "PNG")
      << QSize();
  QTest::newRow("not a picture") << QByteArray("{\"code\":\"0\"}") << QSize();
  QTest::newRow("empty") << QByteArray() << QSize();
  QByteArray truncated = encoded(filled(64, 64, QImage::Format_RGB32, red), "PNG");
  truncated.truncate(truncated.size() / 2);
  QTest::newRow("truncated png") << truncated << QSize();
  QTest::newRow("body over the cap") << QByteArray(int(kMaxServiceBodyBytes) + 1, '\0') << QSize();
}

void ServicePictureTest::decodes() {
  QFETCH(QByteArray, body);
  QFETCH(QSize, size);
  QString error = "stale";
  const QImage image = decodeServicePicture(body, &error);
  if (!size.isValid()) {
    QVERIFY(image.isNull());
    QVERIFY(!error.isEmpty() && error != "stale");
    return;
  }
  QVERIFY2(!image.isNull(), qPrintable(error));
  QVERIFY(error.isEmpty());
  QCOMPARE(image.size(), size);
  QCOMPARE(image.format(), QImage::Format_RGB32);
}

void ServicePictureTest::bodyCap() {
  struct Case {
    qint64 bytes;
    bool accepted;
  };
  for (const Case& c :
       {Case{0, true}, Case{kMaxServiceBodyBytes, true}, Case{kMaxServiceBodyBytes + 1, false}}) {
    QByteArray source(int(c.bytes), 'x');
    QBuffer device(&source);
    device.open(QIODevice::ReadOnly);
    QByteArray body("stale");
    QCOMPARE(readCappedBody(&device, &body), c.accepted);
    QCOMPARE(body.size(), c.accepted ? int(c.bytes) : 0);
  }
  QByteArray body("stale");
  QVERIFY(!readCappedBody(nullptr, &body));
  QVERIFY(body.isEmpty());
}

QTEST_GUILESS_MAIN(ServicePictureTest)
#include "ServicePictureTest.moc"
