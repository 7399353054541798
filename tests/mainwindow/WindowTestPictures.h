#pragma once
// Small pictures and picture comparisons the window tests share.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

namespace window_test {

// A picture whose every pixel differs from its neighbours (red with x, green with y).
inline QImage gradient(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, 40));
  }
  return picture;
}

// Same size, type and every byte.
inline bool sameMat(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Pixels of two BGR pictures that differ in any channel; -1 when their sizes or types differ.
inline int changedPixels(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return -1;
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  cv::Mat grey;
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  return cv::countNonZero(grey);
}

}  // namespace window_test
