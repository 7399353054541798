/*
 * Builds the pictures of the side-by-side comparison from plain images, keeping no state between
 * calls. For the watermark, splitComparePicture yields the photo and the silhouette,
 * watermarkLayer tiles the text, maskWatermark limits it by the silhouette and stampWatermark
 * writes the result into a BGR picture. The layer, silhouette and picture must agree in size along
 * that path. joinCompareImages works apart from this, on two finished images.
 */
#include "SideBySideCompare.h"

#include <QFont>
#include <QPainter>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "ImageConversion.h"

namespace mainwindow {

namespace {

constexpr int kGap = 20;
constexpr int kCaptionPixelSize = 48;
constexpr int kWatermarkGrey = 150;
constexpr int kSilhouetteLimit = 10;

}  // namespace

// For 1001 columns each half is 500 wide: the photo takes columns 0 to 499, the silhouette 500 to
// 999, and column 1000 is dropped. Both results own their pixels, so they outlive `bgr`.
CompareHalves splitComparePicture(const cv::Mat& bgr) {
  CompareHalves halves;
  if (bgr.empty() || bgr.type() != CV_8UC3 || bgr.cols < 2) return halves;
  const int half = bgr.cols / 2;
  halves.photo = bgr(cv::Rect(0, 0, half, bgr.rows)).clone();
  cv::extractChannel(bgr(cv::Rect(half, 0, half, bgr.rows)), halves.silhouette, 0);
  return halves;
}

WatermarkPlan watermarkPlan(int width, int height, int textLength) {
  // The rotation is 45 degrees, but the extent is measured with the sine of 45 radians; the
  // tiling over-covers the layer either way.
  const double s = std::sin(45.0);
  // For 1000 x 1000 and 5 characters: extent 1701, columns 1701 / 210 + 1 = 9, step 1701 / 9 + 105
  // = 294, halfStep 147. The added 1 keeps columns from being 0, which the next line divides by.
  WatermarkPlan plan;
  plan.extent = static_cast<int>(width * s + height * s);
  plan.columns = plan.extent / ((textLength + 1) * 35) + 1;
  plan.step = plan.extent / plan.columns + 105;
  plan.halfStep = plan.step / 2;
  return plan;
}

QVector<QPoint> watermarkOrigins(const WatermarkPlan& plan) {
  QVector<QPoint> origins;
  origins.reserve(plan.columns * plan.columns * 2);
  for (int i = 0; i < plan.columns; ++i) {
    // Rows lie half a step apart, so twice as many are needed to reach as far as the columns; 9
    // columns give 162 origins.
    for (int j = 0; j < 2 * plan.columns; ++j)
      origins.append(QPoint(i * plan.step, j * plan.halfStep));
  }
  return origins;
}

cv::Mat watermarkLayer(int width, int height, const QString& text) {
  cv::Mat layer(height, width, CV_8UC1, cv::Scalar(0));
  if (text.isEmpty() || width <= 0 || height <= 0) return layer;
  // Painted in colour and read back as one channel: the grey pen makes all three equal.
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    // The scope ends the painter before the canvas pixels are read.
    QPainter painter(&canvas);
    QFont font(QStringLiteral("微软雅黑"), 25, 0, false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 10.0);
    painter.setFont(font);
    painter.setPen(QColor(kWatermarkGrey, kWatermarkGrey, kWatermarkGrey, 255));
    // Moving before rotating puts the origin above the top edge; the turned y axis then runs down
    // and left through the layer's top-left corner.
    painter.translate(width / 2, -(width / 2));
    painter.rotate(45);
    for (const QPoint& origin : watermarkOrigins(watermarkPlan(width, height, text.length()))) {
      painter.drawText(origin, text);
    }
  }
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    uchar* out = layer.ptr<uchar>(y);
    for (int x = 0; x < width; ++x) out[x] = static_cast<uchar>(qGreen(row[x]));
  }
  return layer;
}

cv::Mat maskWatermark(const cv::Mat& layer, const cv::Mat& silhouette) {
  cv::Mat mask;
  // Inverted threshold: a silhouette value of 10 gives 255 and keeps the text, 11 gives 0 and
  // drops it.
  cv::threshold(silhouette, mask, kSilhouetteLimit, 255, cv::THRESH_BINARY_INV);
  cv::Mat masked(layer.size(), CV_8UC1, cv::Scalar(0));
  layer.copyTo(masked, mask);
  return masked;
}

// `masked` is indexed by the bounds of `bgr`, so it must be at least as large.
void stampWatermark(cv::Mat& bgr, const cv::Mat& masked) {
  for (int y = 0; y < bgr.rows; ++y) {
    const uchar* v = masked.ptr<uchar>(y);
    cv::Vec3b* px = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      if (v[x] != 0) px[x] = cv::Vec3b(v[x], v[x], v[x]);
    }
  }
}

cv::Mat stretchTo(const cv::Mat& bgr, int width, int height) {
  const QImage stretched =
      matToImage(bgr).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return imageToMat(stretched);
}

QImage joinCompareImages(const QImage& before, const QImage& after, const QString& beforeCaption,
                         const QString& afterCaption) {
  if (before.isNull() || after.isNull() || before.size() != after.size()) return QImage();
  const int w = before.width();
  const int h = before.height();
  // Captions are painted on these images, so the caller's own stay unchanged.
  QImage left = before.convertToFormat(QImage::Format_RGB32);
  QImage right = after.convertToFormat(QImage::Format_RGB32);
  const auto caption = [](QImage& image, const QRect& box, const QString& text) {
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(kCaptionPixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignBottom, text);
  };
  caption(left, QRect(w - 100, h - 50, 100, 50), beforeCaption);
  caption(right, QRect(w - 150, h - 50, 150, 50), afterCaption);

  QImage joined(2 * w + kGap, h, QImage::Format_RGB888);
  // The gap is part of the saved file: it must not carry uninitialised memory.
  joined.fill(Qt::white);
  QPainter painter(&joined);
  painter.drawImage(QRect(0, 0, w, h), left);
  // With w = 800 the joined picture is 1620 wide and the right image starts at x = 820.
  painter.drawImage(QRect(w + kGap, 0, w, h), right);
  return joined;
}

}  // namespace mainwindow
