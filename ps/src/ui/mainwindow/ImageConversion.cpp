#include "ImageConversion.h"

#include <glog/logging.h>

#include <QtGlobal>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

// A 32-bit Qt pixel is the word 0xAARRGGBB; its bytes in memory are B, G, R, A only here.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit pixels are read as BGRA bytes");

namespace mainwindow {

QImage matToImage(const cv::Mat& mat) { return matToImage(mat, QImage()); }

QImage matToImage(const cv::Mat& mat, QImage room) {
  if (mat.empty()) return QImage();
  const int channels = mat.channels();
  if (mat.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
    LOG(ERROR) << "matToImage: unsupported matrix type " << mat.type();
    return QImage();
  }
  const QImage::Format format = channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
  // A shared image's bits() would detach it into a fresh copy first: no gain, and the other
  // holders keep their pixels either way.
  const bool fits = !room.isNull() && room.isDetached() && room.format() == format &&
                    room.width() == mat.cols && room.height() == mat.rows;
  QImage image;
  if (fits) {
    image = std::move(room);
  } else {
    room = QImage();  // its pages may serve the fresh image
    image = QImage(mat.cols, mat.rows, format);
  }
  if (image.isNull()) {
    LOG(ERROR) << "matToImage: no memory for " << mat.cols << "x" << mat.rows;
    return QImage();
  }
  // The image's own rows, written in place (the steps may differ from the matrix's).
  cv::Mat target(image.height(), image.width(), channels == 1 ? CV_8UC1 : CV_8UC4, image.bits(),
                 static_cast<size_t>(image.bytesPerLine()));
  if (channels == 1) {
    mat.copyTo(target);
  } else if (channels == 3) {
    cv::cvtColor(mat, target, cv::COLOR_BGR2BGRA);  // alpha 255, as RGB32 wants
  } else {
    cv::bitwise_or(mat, cv::Scalar(0, 0, 0, 255), target);
  }
  return image;
}

cv::Mat imageToMat(const QImage& image) {
  if (image.isNull()) return cv::Mat();
  const QImage::Format format = image.format();
  const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
  const QImage source = direct ? image : image.convertToFormat(QImage::Format_RGB32);
  if (source.isNull()) {
    LOG(ERROR) << "imageToMat: cannot convert image format " << format;
    return cv::Mat();
  }
  // constBits keeps a shared image from detaching; the wrapper only reads.
  const cv::Mat pixels(source.height(), source.width(), CV_8UC4,
                       const_cast<uchar*>(source.constBits()),
                       static_cast<size_t>(source.bytesPerLine()));
  cv::Mat bgr;
  cv::cvtColor(pixels, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

}  // namespace mainwindow
