// Pictures from the web service: the caps hold before decoding and every picture comes out RGB32.
#include <zlib.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QtTest>
#include <cstdio>

#include "HeapPeak.h"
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

QByteArray be32(quint32 v) {
  QByteArray b(4, 0);
  for (int i = 0; i < 4; ++i) b[i] = char(v >> (24 - 8 * i));
  return b;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.constData()),
                          uInt(body.size()));
  return be32(quint32(data.size())) + body + be32(quint32(crc));
}

// A zTXt chunk whose text inflates to `bytes` letters.
QByteArray packedText(const char* keyword, int bytes) {
  return pngChunk("zTXt", QByteArray(keyword) + QByteArray(2, '\0') +
                              qCompress(QByteArray(bytes, 'a')).mid(4));  // zlib stream only
}

// A small PNG with `chunks` after its header chunk.
QByteArray withChunks(const QByteArray& chunks) {
  QByteArray png = encoded(filled(40, 30, QImage::Format_RGB32, QColor(10, 120, 60)), "PNG");
  png.insert(8 + 25, chunks);  // after the signature and IHDR
  return png;
}
}  // namespace

class ServicePictureTest : public QObject {
  Q_OBJECT

 private slots:
  void decodes_data();
  void decodes();
  void bodyCap();
  void textChunksBounded_data();
  void textChunksBounded();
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

void ServicePictureTest::textChunksBounded_data() {
  QTest::addColumn<int>("chunks");
  QTest::addColumn<int>("bytes");  // each text's inflated size
  QTest::addColumn<int>("keptAfterJob");
  // A 700 KB reply whose texts would hold 700 MB: none fits the per-text cap.
  QTest::newRow("100 zTXt of 7 MB") << 100 << 7 * 1000 * 1000 << 0;
  // A 1.5 MB reply holding 1.5 GB of text: four fit the file's budget.
  QTest::newRow("1,500 zTXt of 1 MB") << 1500 << 1000 * 1000 << 4;
  // Small texts: the chunk cap (256, the job data's included) holds.
  QTest::newRow("2,000 zTXt of 10 bytes") << 2000 << 10 << 255;
}

// Text chunks inflate inside the decoder, which keeps them all: side and front pictures are
// decoded without them, the eyelid result with those within the caps. The picture decodes
// either way, and the decoding holds little memory beyond the picture.
void ServicePictureTest::textChunksBounded() {
  QFETCH(int, chunks);
  QFETCH(int, bytes);
  QFETCH(int, keptAfterJob);
  const QByteArray job("{\"x\":1,\"eyelids_type\":1}");
  QByteArray texts = pngChunk("tEXt", "data" + QByteArray(1, '\0') + job);
  const QByteArray one = packedText("Comment", bytes);
  for (int i = 0; i < chunks; ++i) texts += one;
  const QByteArray body = withChunks(texts);

  for (ServiceText mode : {ServiceText::Drop, ServiceText::Bounded}) {
    const bool bounded = mode == ServiceText::Bounded;
    const pelmar::test::HeapPeak heap;
    QElapsedTimer clock;
    clock.start();
    QString error;
    QImage image = decodeServicePicture(body, &error, mode);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), QSize(40, 30));
    const QStringList keys = image.textKeys();
    const qint64 ms = clock.elapsed();
    image = QImage();
    const long long peak = heap.peakBytes();
    std::printf("%s, %s: %lld ms, peak %.1f MB (%s)\n", QTest::currentDataTag(),
                bounded ? "text bounded" : "text dropped", static_cast<long long>(ms),
                double(peak) / 1e6, pelmar::test::HeapPeak::method());
    if (bounded) {
      QVERIFY(keys.contains("data"));
      // Qt merges entries of one key: the kept texts all sit under "Comment".
      QCOMPARE(keys.contains("Comment"), keptAfterJob > 0);
    } else {
      QVERIFY2(keys.isEmpty(), qPrintable(keys.join(',')));
    }
    QVERIFY2(peak < (64LL << 20), qPrintable(QString::number(peak)));
  }
  // What the bounding keeps, chunk by chunk.
  QString note;
  const QByteArray kept = boundServiceText(body, ServiceText::Bounded, &note);
  QCOMPARE(kept.count(QByteArray("zTXtComment")), keptAfterJob);
  QVERIFY(kept.contains("tEXtdata"));
  QVERIFY(!note.isEmpty());
  QVERIFY(!boundServiceText(body, ServiceText::Drop).contains("zTXt"));
  QVERIFY(!boundServiceText(body, ServiceText::Drop).contains("tEXt"));
}

QTEST_GUILESS_MAIN(ServicePictureTest)
#include "ServicePictureTest.moc"
