/*
 * Draws the cursor item into an off-screen image and reads the pixels back, so that size,
 * placement and colour are judged by what the item paints. Each test builds its own GraphicMask,
 * shapes it through setMask and compares boundingRect or the painted pixels with the expected
 * values. The slots ending in _data supply the rows that QFETCH reads in the slot of the same
 * name.
 */
#include <QPainter>
#include <QtTest>

#include "GraphicMask.h"

namespace {
// The cursor picture as the item draws it, unpremultiplied.
QImage rendered(GraphicMask& mask) {
  const QRectF bounds = mask.boundingRect();
  QImage image(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so without this leftovers would count as drawn
  // pixels.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  mask.paint(&painter, nullptr, nullptr);
  // The painter has to finish with the image before its pixels are converted.
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Counts every pixel in the area with any alpha at all, faint edge pixels included, not just fully
// opaque ones.
int opaquePixels(const QImage& image, QRect area) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0 && area.contains(x, y)) ++count;
  return count;
}

// Colour of the ring: the most opaque pixel on the circle's horizontal diameter.
QColor ringColour(const QImage& image, int y) {
  // Starting from alpha 0 with a strict comparison, the leftmost of equally opaque pixels wins,
  // and an empty row yields transparent black.
  QRgb best = 0;
  for (int x = 0; x < image.width(); ++x)
    if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
  return QColor::fromRgba(best);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}
}  // namespace

class GraphicMaskTest : public QObject {
  Q_OBJECT
 private slots:
  void constructionMakesATinyCursor() {
    GraphicMask mask;
    // 41 is the margin of 40 plus a circle one pixel wide.
    QCOMPARE(mask.boundingRect(), QRectF(0, 0, 41, 41));
  }

  // Every size adds 40 transparent pixels to the right and below the circle.
  void sizeAndPlacement_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("red");
    QTest::newRow("30 x 30 red") << QSize(30, 30) << 255;
    QTest::newRow("30 x 30 blue") << QSize(30, 30) << 60;
    QTest::newRow("90 x 60 red") << QSize(90, 60) << 255;
  }
  void sizeAndPlacement() {
    QFETCH(QSize, size);
    QFETCH(int, red);
    GraphicMask mask;
    QVERIFY(mask.setMask(size, uchar(red), 238, 230));
    const QSize whole = size + QSize(40, 40);
    QCOMPARE(mask.boundingRect(), QRectF(QPointF(0, 0), QSizeF(whole)));

    const QImage image = rendered(mask);
    QCOMPARE(image.size(), whole);
    const QRect circle(QPoint(0, 0), size);
    // Equal counts mean that nothing is drawn in the margin.
    QCOMPARE(opaquePixels(image, QRect(QPoint(0, 0), whole)), opaquePixels(image, circle));
    // A ring, not a disc: drawn pixels but a clear inside next to the centre.
    QVERIFY(opaquePixels(image, circle) > size.width());
    // For 30 x 30 this is x = 7 + 3 = 10, y = 15, five pixels left of the centre.
    QCOMPARE(qAlpha(image.pixel(size.width() / 4 + size.width() / 8, size.height() / 2)), 0);
  }

  void zeroSizeHidesTheCursor() {
    GraphicMask mask;
    // A visible circle comes first, so the zero size has to clear an earlier picture.
    mask.setMask(QSize(30, 30), 255, 0, 0);
    QVERIFY(mask.setMask(QSize(0, 0), 0, 0, 0));
    QCOMPARE(mask.boundingRect(), QRectF(0, 0, 40, 40));
    const QImage image = rendered(mask);
    QCOMPARE(opaquePixels(image, image.rect()), 0);
  }

  // Red 255 picks the coral circle, any other red byte the turquoise one.
  void redByteChoosesTheTexture_data() {
    QTest::addColumn<int>("red");
    QTest::addColumn<QColor>("ring");
    QTest::newRow("255") << 255 << QColor(252, 90, 79);
    QTest::newRow("60 (restore brush)") << 60 << QColor(108, 238, 230);
    QTest::newRow("254") << 254 << QColor(108, 238, 230);
    QTest::newRow("0") << 0 << QColor(108, 238, 230);
  }
  void redByteChoosesTheTexture() {
    QFETCH(int, red);
    QFETCH(QColor, ring);
    GraphicMask mask;
    mask.setMask(QSize(60, 60), uchar(red), 0, 0);
    const QImage image = rendered(mask);
    // Row 30 is the middle of the 60 pixel circle, not of the 100 pixel image.
    QVERIFY2(near(ringColour(image, 30), ring, 12), qPrintable(ringColour(image, 30).name()));
  }
};

QTEST_MAIN(GraphicMaskTest)
#include "GraphicMaskTest.moc"
