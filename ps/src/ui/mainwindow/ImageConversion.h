#pragma once
// Pictures cross between the engine (cv::Mat, 8-bit BGR) and the canvas (QImage) only here.
// The conversions are exact: a picture taken back from the canvas after a brush stroke must not
// lose anything on the way, or every stroke would degrade the working image.
#include <QImage>
#include <opencv2/core/mat.hpp>

namespace mainwindow {

// A deep copy of an 8-bit matrix as a QImage: 3 channels (BGR) and 4 channels (BGRA, alpha
// dropped) give Format_RGB32, 1 channel gives Format_Grayscale8. An empty matrix, or one of
// another depth or channel count, gives a null image.
QImage matToImage(const cv::Mat& mat);
// The same image, written over the pixels of `room` when nothing else shares them (no other
// QImage, nor a pixmap made from it) and they have the size and format it takes; else `room` is
// let go and a fresh image made. A picture shown in turn then needs no fresh pages.
QImage matToImage(const cv::Mat& mat, QImage room);

// A new 8-bit BGR matrix (CV_8UC3) of the image's size. RGB32, ARGB32 and ARGB32_Premultiplied
// are read as stored (alpha dropped, premultiplied values kept); every other format is converted
// to RGB32 first. A null image gives an empty matrix.
cv::Mat imageToMat(const QImage& image);

}  // namespace mainwindow
