#pragma once
// The side-by-side comparison picture without a window: the halves of the comparison picture,
// the tiled watermark that the head's silhouette masks, and the joined picture that is saved.
#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>
#include <opencv2/core/mat.hpp>

namespace mainwindow {

// The two halves of a comparison picture (photo left, silhouette right), each C / 2 wide (an
// odd last column is dropped). `silhouette` is the right half's first (blue) channel. Both are
// empty when the picture is empty, not 3-channel 8-bit, or narrower than 2 pixels.
struct CompareHalves {
  cv::Mat photo;
  cv::Mat silhouette;
  bool valid() const { return !photo.empty() && !silhouette.empty(); }
};
CompareHalves splitComparePicture(const cv::Mat& bgr);

// How the watermark text is tiled over a layer of width x height for a text of `textLength`
// UTF-16 code units: the extent D, the number of columns b (2b rows each), the column step c
// and the row step d.
struct WatermarkPlan {
  int extent = 0;
  int columns = 0;
  int step = 0;
  int halfStep = 0;
};
WatermarkPlan watermarkPlan(int width, int height, int textLength);
// The baseline origins of every copy, in the layer's rotated coordinates, column by column.
QVector<QPoint> watermarkOrigins(const WatermarkPlan& plan);

// An 8-bit single-channel layer of the given size, black, with `text` tiled over it in grey
// (150 where fully covered). An empty text gives a black layer.
cv::Mat watermarkLayer(int width, int height, const QString& text);

// The layer kept only where the silhouette is black or nearly so (<= 10), 0 elsewhere.
cv::Mat maskWatermark(const cv::Mat& layer, const cv::Mat& silhouette);

// Every pixel of `bgr` whose masked value v is not 0 becomes (v, v, v): replaced, not blended.
void stampWatermark(cv::Mat& bgr, const cv::Mat& masked);

// `bgr` stretched to exactly width x height (aspect ratio ignored, smooth), as BGR.
cv::Mat stretchTo(const cv::Mat& bgr, int width, int height);

// The saved comparison: both images with their captions at the lower right, side by side with a
// white gap of 20 pixels, in 24-bit RGB. Null when either image is null or their sizes differ.
QImage joinCompareImages(const QImage& before, const QImage& after, const QString& beforeCaption,
                         const QString& afterCaption);

}  // namespace mainwindow
