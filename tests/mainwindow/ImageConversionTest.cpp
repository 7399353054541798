// Conversion between engine matrices and canvas images: exact both ways, for every shape and
// format the window hands over.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "ImageConversion.h"
#include "WindowTestPictures.h"

using window_test::sameMat;

using mainwindow::imageToMat;
using mainwindow::matToImage;

namespace {

cv::Mat randomMat(int rows, int cols, int type, int seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

}  // namespace

TEST(ImageConversion, BgrSurvivesTheRoundTripExactly) {
  const cv::Size sizes[] = {{1, 1}, {3, 1}, {1, 5}, {17, 9}, {333, 101}, {640, 479}};
  int seed = 1;
  for (const cv::Size& s : sizes) {
    const cv::Mat m = randomMat(s.height, s.width, CV_8UC3, seed++);
    const cv::Mat before = m.clone();
    const QImage image = matToImage(m);
    ASSERT_EQ(image.format(), QImage::Format_RGB32) << s;
    ASSERT_EQ(image.size(), QSize(s.width, s.height)) << s;
    const cv::Mat back = imageToMat(image);
    EXPECT_TRUE(sameMat(back, m)) << s;
    EXPECT_TRUE(sameMat(m, before)) << "the argument was changed " << s;
  }
}

TEST(ImageConversion, PixelsKeepTheirColoursAndOpaqueAlpha) {
  cv::Mat m(1, 2, CV_8UC3);
  m.at<cv::Vec3b>(0, 0) = {10, 20, 30};  // blue, green, red
  m.at<cv::Vec3b>(0, 1) = {255, 0, 128};
  const QImage image = matToImage(m);
  EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
  EXPECT_EQ(image.pixel(1, 0), qRgb(128, 0, 255));
}

TEST(ImageConversion, RegionOfALargerMatrixIsReadWithItsStep) {
  const cv::Mat big = randomMat(40, 51, CV_8UC3, 7);
  const cv::Mat roi = big(cv::Rect(3, 5, 29, 17));
  ASSERT_FALSE(roi.isContinuous());
  EXPECT_TRUE(sameMat(imageToMat(matToImage(roi)), roi));
}

TEST(ImageConversion, ImageIsADeepCopy) {
  cv::Mat m = randomMat(4, 5, CV_8UC3, 3);
  const QImage image = matToImage(m);
  const QRgb before = image.pixel(2, 2);
  m.setTo(cv::Scalar(1, 2, 3));
  EXPECT_EQ(image.pixel(2, 2), before);

  QImage source = matToImage(randomMat(4, 5, CV_8UC3, 4));
  const cv::Mat out = imageToMat(source);
  const cv::Vec3b kept = out.at<cv::Vec3b>(1, 1);
  source.fill(Qt::white);
  EXPECT_EQ(out.at<cv::Vec3b>(1, 1), kept);
}

// The image given as room is written over only when nothing else holds its pixels and it has the
// size and format the picture takes; in every case the result is what matToImage gives, and an
// image that shares the room keeps its pixels.
TEST(ImageConversion, RoomIsWrittenOverOnlyWhenItIsTheOnlyHolderAndFits) {
  struct Case {
    const char* name;
    int type;        // of the picture
    QSize roomSize;  // the picture is 37 x 23
    QImage::Format roomFormat;
    bool shared;   // another image holds the room's pixels
    bool written;  // the room's pixels are expected to be reused
  };
  const Case cases[] = {
      {"bgr, only holder", CV_8UC3, {37, 23}, QImage::Format_RGB32, false, true},
      {"bgra, only holder", CV_8UC4, {37, 23}, QImage::Format_RGB32, false, true},
      {"grey, only holder", CV_8UC1, {37, 23}, QImage::Format_Grayscale8, false, true},
      {"bgr, shared", CV_8UC3, {37, 23}, QImage::Format_RGB32, true, false},
      {"grey, shared", CV_8UC1, {37, 23}, QImage::Format_Grayscale8, true, false},
      {"bgr, wider room", CV_8UC3, {38, 23}, QImage::Format_RGB32, false, false},
      {"bgr, taller room", CV_8UC3, {37, 24}, QImage::Format_RGB32, false, false},
      {"bgr, alpha room", CV_8UC3, {37, 23}, QImage::Format_ARGB32, false, false},
      {"grey, RGB32 room", CV_8UC1, {37, 23}, QImage::Format_RGB32, false, false},
      {"bgr, grey room", CV_8UC3, {37, 23}, QImage::Format_Grayscale8, false, false},
      {"bgr, null room", CV_8UC3, {0, 0}, QImage::Format_RGB32, false, false},
  };
  int seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat picture = randomMat(23, 37, c.type, seed++);
    QImage room;
    if (!c.roomSize.isEmpty()) {
      room = QImage(c.roomSize, c.roomFormat);
      room.fill(Qt::darkCyan);
    }
    const QImage other = c.shared ? room : QImage();
    const QImage otherBefore = other.copy();
    const uchar* roomPixels = room.constBits();
    const QImage image = matToImage(picture, std::move(room));
    EXPECT_EQ(image, matToImage(picture));
    // A room let go may be handed out again by the allocator for the new image, so only a room
    // still alive (written over, or held by the other image) tells by its address.
    if (c.written || c.shared) {
      EXPECT_EQ(image.constBits() == roomPixels, c.written);
    }
    if (c.shared) {
      EXPECT_EQ(other, otherBefore) << "an image sharing the room was written over";
      EXPECT_NE(image.constBits(), other.constBits());
    }
  }
  // A picture the image cannot take gives a null image, the room let go either way.
  QImage room(37, 23, QImage::Format_RGB32);
  EXPECT_TRUE(matToImage(cv::Mat(23, 37, CV_16UC3, cv::Scalar::all(1)), std::move(room)).isNull());
  EXPECT_TRUE(matToImage(cv::Mat(), QImage(37, 23, QImage::Format_RGB32)).isNull());
}

TEST(ImageConversion, MaskSavedAsPngReadsBackIdentical) {
  const cv::Mat mask = randomMat(31, 47, CV_8UC1, 11);
  const QImage image = matToImage(mask);
  ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  const cv::Mat decoded =
      cv::imdecode(std::vector<uchar>(png.begin(), png.end()), cv::IMREAD_GRAYSCALE);
  EXPECT_TRUE(sameMat(decoded, mask));
}

TEST(ImageConversion, FourChannelsLoseAlphaAndKeepColours) {
  cv::Mat bgra(2, 3, CV_8UC4);
  cv::RNG(5).fill(bgra, cv::RNG::UNIFORM, 0, 256);
  bgra.at<cv::Vec4b>(0, 0) = {40, 50, 60, 0};  // fully transparent
  const QImage image = matToImage(bgra);
  ASSERT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(0, 0), qRgb(60, 50, 40));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) EXPECT_EQ(qAlpha(image.pixel(x, y)), 255);
  cv::Mat bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  EXPECT_TRUE(sameMat(imageToMat(image), bgr));
}

TEST(ImageConversion, ThirtyTwoBitImagesGiveTheirStoredColours) {
  // Transparent and half-transparent pixels: the stored colour values, no alpha.
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(200, 100, 50, 0));
  argb.setPixel(1, 0, qRgba(1, 2, 3, 128));
  cv::Mat m = imageToMat(argb);
  ASSERT_EQ(m.type(), CV_8UC3);
  EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(50, 100, 200));
  EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(3, 2, 1));

  QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
  premultiplied.setPixel(0, 0, qRgba(60, 40, 20, 128));  // stored as given
  m = imageToMat(premultiplied);
  EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(20, 40, 60));
}

TEST(ImageConversion, OtherFormatsAreConvertedFirst) {
  struct Case {
    const char* name;
    QImage image;
  };
  QImage indexed(5, 3, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(7, 8, 9)});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) indexed.setPixel(x, y, (x + y) % 3);
  QImage grey(7, 2, QImage::Format_Grayscale8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) grey.scanLine(y)[x] = static_cast<uchar>(x * 30 + y);
  QImage rgb888(3, 3, QImage::Format_RGB888);  // 9 bytes a row, padded to 12
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) rgb888.setPixel(x, y, qRgb(x * 80, y * 80, 33));
  QImage mono(9, 2, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(0);
  mono.setPixel(4, 1, 1);
  QImage rgba(2, 2, QImage::Format_RGBA8888);
  rgba.fill(QColor(90, 80, 70));
  const Case cases[] = {
      {"indexed", indexed}, {"grey", grey}, {"rgb888", rgb888}, {"mono", mono}, {"rgba", rgba}};
  for (const Case& c : cases) {
    const cv::Mat m = imageToMat(c.image);
    ASSERT_EQ(m.type(), CV_8UC3) << c.name;
    ASSERT_EQ(m.cols, c.image.width()) << c.name;
    ASSERT_EQ(m.rows, c.image.height()) << c.name;
    for (int y = 0; y < m.rows; ++y) {
      for (int x = 0; x < m.cols; ++x) {
        const QRgb p = c.image.pixel(x, y);
        EXPECT_EQ(m.at<cv::Vec3b>(y, x), cv::Vec3b(qBlue(p), qGreen(p), qRed(p)))
            << c.name << " " << x << "," << y;
      }
    }
  }
}

TEST(ImageConversion, IndexedImageWithAShortColourTableStaysInBounds) {
  // Indices past the end of the colour table: the converted picture is the image's size and
  // nothing outside the table is read (the address sanitizer watches).
  QImage indexed(4, 4, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3)});
  indexed.fill(200);
  const cv::Mat m = imageToMat(indexed);
  EXPECT_EQ(m.size(), cv::Size(4, 4));
  EXPECT_EQ(m.type(), CV_8UC3);
}

TEST(ImageConversion, EmptyAndNullCorrespond) {
  EXPECT_TRUE(matToImage(cv::Mat()).isNull());
  EXPECT_TRUE(imageToMat(QImage()).empty());
  EXPECT_TRUE(matToImage(cv::Mat(0, 5, CV_8UC3)).isNull());
}

TEST(ImageConversion, UnsupportedMatricesGiveANullImage) {
  EXPECT_TRUE(matToImage(cv::Mat(2, 2, CV_32FC3, cv::Scalar(0.5))).isNull());
  EXPECT_TRUE(matToImage(cv::Mat(2, 2, CV_8UC2, cv::Scalar(1))).isNull());
}
