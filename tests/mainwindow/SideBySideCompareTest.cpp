// The comparison picture's parts without a window: the halves, the watermark's tiling and its
// silhouette mask, and the joined picture that is saved.
#include <QtTest>
#include <opencv2/core.hpp>

#include "ImageConversion.h"
#include "SideBySideCompare.h"

using namespace mainwindow;

class SideBySideCompareTest : public QObject {
  Q_OBJECT

 private slots:
  void theHalvesOfAComparisonPicture() {
    const struct {
      int width;
      int half;  // 0: no halves
    } cases[] = {{1200, 600}, {1201, 600}, {3, 1}, {2, 1}, {1, 0}, {0, 0}};
    for (const auto& c : cases) {
      cv::Mat picture(c.width == 0 ? 0 : 8, c.width, CV_8UC3, cv::Scalar(10, 20, 30));
      if (c.width >= 2) picture.colRange(c.width / 2, c.width).setTo(cv::Scalar(7, 200, 201));
      const CompareHalves halves = splitComparePicture(picture);
      QCOMPARE(halves.valid(), c.half > 0);
      if (c.half == 0) continue;
      QCOMPARE(halves.photo.cols, c.half);
      QCOMPARE(halves.silhouette.cols, c.half);
      QCOMPARE(halves.silhouette.type(), CV_8UC1);
      QCOMPARE(cv::sum(halves.photo)[2], 30.0 * c.half * 8);
      // The silhouette is the right half's blue channel.
      QCOMPARE(cv::sum(halves.silhouette)[0], 7.0 * c.half * 8);
    }
    // Not a 3-channel picture: no halves either.
    QVERIFY(!splitComparePicture(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))).valid());
  }

  void theWatermarkTiling() {
    const struct {
      int w, h, n;
      int extent, columns, step, halfStep;
    } plans[] = {
        {600, 800, 5, 1191, 6, 303, 151},
        // (n + 1) x 35 above the extent: one column of two copies.
        {20, 20, 40, 34, 1, 139, 69},
    };
    for (const auto& p : plans) {
      const WatermarkPlan plan = watermarkPlan(p.w, p.h, p.n);
      QCOMPARE(plan.extent, p.extent);
      QCOMPARE(plan.columns, p.columns);
      QCOMPARE(plan.step, p.step);
      QCOMPARE(plan.halfStep, p.halfStep);
      const QVector<QPoint> origins = watermarkOrigins(plan);
      QCOMPARE(origins.size(), p.columns * p.columns * 2);
      QCOMPARE(origins.last(), QPoint((p.columns - 1) * p.step, (2 * p.columns - 1) * p.halfStep));
    }
    QCOMPARE(watermarkOrigins(watermarkPlan(600, 800, 5)).size(), 72);
  }

  // The layer carries grey text and nothing else; an empty text draws nothing.
  void theWatermarkLayer() {
    const cv::Mat layer = watermarkLayer(600, 800, QStringLiteral("仅供参考"));
    QCOMPARE(layer.type(), CV_8UC1);
    QCOMPARE(layer.cols, 600);
    QCOMPARE(layer.rows, 800);
    double lowest = 0, highest = 0;
    cv::minMaxLoc(layer, &lowest, &highest);
    QCOMPARE(highest, 150.0);
    QCOMPARE(lowest, 0.0);
    // Tiled over the whole layer: every quarter has text.
    for (int qy = 0; qy < 2; ++qy) {
      for (int qx = 0; qx < 2; ++qx) {
        QVERIFY(cv::countNonZero(layer(cv::Rect(qx * 300, qy * 400, 300, 400))) > 100);
      }
    }
    QCOMPARE(cv::countNonZero(watermarkLayer(60, 80, QString())), 0);
  }

  // The mark is kept where the silhouette is at most 10 and replaces the pixel there.
  void theSilhouetteMasksTheMark() {
    const cv::Mat layer(4, 4, CV_8UC1, cv::Scalar(150));
    cv::Mat silhouette(4, 4, CV_8UC1, cv::Scalar(0));
    silhouette.col(1).setTo(10);
    silhouette.col(2).setTo(11);
    silhouette.col(3).setTo(255);
    const cv::Mat masked = maskWatermark(layer, silhouette);
    for (int x = 0; x < 4; ++x) {
      QCOMPARE(int(masked.at<uchar>(0, x)), x < 2 ? 150 : 0);
    }
    cv::Mat photo(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat partial = masked.clone();
    partial.at<uchar>(3, 0) = 37;
    stampWatermark(photo, partial);
    QCOMPARE(photo.at<cv::Vec3b>(0, 0), cv::Vec3b(150, 150, 150));
    QCOMPARE(photo.at<cv::Vec3b>(0, 1), cv::Vec3b(150, 150, 150));
    QCOMPARE(photo.at<cv::Vec3b>(0, 2), cv::Vec3b(1, 2, 3));
    QCOMPARE(photo.at<cv::Vec3b>(3, 0), cv::Vec3b(37, 37, 37));
    // Black everywhere keeps every copy; nothing at or below 10 keeps none.
    const cv::Mat mark = watermarkLayer(120, 90, QStringLiteral("abc"));
    QCOMPARE(cv::countNonZero(maskWatermark(mark, cv::Mat(90, 120, CV_8UC1, cv::Scalar(0)))),
             cv::countNonZero(mark));
    QCOMPARE(cv::countNonZero(maskWatermark(mark, cv::Mat(90, 120, CV_8UC1, cv::Scalar(11)))), 0);
  }

  void theEditIsStretchedToTheHalf() {
    const cv::Mat edit(30, 40, CV_8UC3, cv::Scalar(9, 99, 199));
    const cv::Mat stretched = stretchTo(edit, 25, 50);
    QCOMPARE(stretched.cols, 25);
    QCOMPARE(stretched.rows, 50);
    QCOMPARE(stretched.at<cv::Vec3b>(49, 24), cv::Vec3b(9, 99, 199));
  }

  // 1220 x 800 in 24-bit RGB for 600 x 800 halves: left at 0, right at 620, the gap white.
  void theJoinedPicture() {
    QImage before(600, 800, QImage::Format_RGB32);
    before.fill(qRgb(90, 160, 250));
    QImage after(600, 800, QImage::Format_RGB32);
    after.fill(qRgb(0, 255, 0));
    const QImage joined = joinCompareImages(before, after, "A", "B");
    QCOMPARE(joined.size(), QSize(1220, 800));
    QCOMPARE(joined.format(), QImage::Format_RGB888);
    for (int y = 0; y < 800; ++y) {
      for (int x = 600; x < 620; ++x) {
        if (joined.pixel(x, y) != qRgb(255, 255, 255))
          QFAIL(qPrintable(QString("gap %1,%2").arg(x).arg(y)));
      }
    }
    QCOMPARE(joined.pixel(0, 0), qRgb(90, 160, 250));
    QCOMPARE(joined.pixel(620, 0), qRgb(0, 255, 0));
    QCOMPARE(joined.pixel(1219, 0), qRgb(0, 255, 0));
    // The captions are black text in the lower right corner of each half.
    const auto darkIn = [&](const QRect& r) {
      int dark = 0;
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) dark += qGray(joined.pixel(x, y)) < 40;
      }
      return dark;
    };
    QVERIFY(darkIn(QRect(500, 750, 100, 50)) > 0);
    QVERIFY(darkIn(QRect(1070, 750, 150, 50)) > 0);
    QCOMPARE(darkIn(QRect(0, 0, 500, 700)), 0);
    // Halves that do not match give nothing to save.
    QVERIFY(joinCompareImages(before, after.copy(0, 0, 599, 800), "A", "B").isNull());
    QVERIFY(joinCompareImages(QImage(), after, "A", "B").isNull());
  }
};

QTEST_MAIN(SideBySideCompareTest)
#include "SideBySideCompareTest.moc"
