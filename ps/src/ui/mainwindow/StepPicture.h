#pragma once
// A picture kept in the edit history. Consecutive steps differ only where an edit reached, so a
// stored picture is cut into tiles and every tile equal to a tile of a picture still stored is
// shared instead of copied: twenty steps of local edits cost little more than one picture. Each
// tile is kept compressed without loss, so steps that change every pixel cost a fraction of a
// picture each. Stored tiles never change; a picture taken out is always a fresh copy.
#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace mainwindow {

class StepPicture {
 public:
  // Tiles are kTile x kTile pixels; the last column and row of tiles may be smaller.
  static constexpr int kTile = 64;

  StepPicture() = default;
  // Copies the pixels of any continuous or non-continuous matrix (an empty one stays empty).
  StepPicture(const cv::Mat& picture);  // NOLINT(google-explicit-constructor): stored as given

  // A fresh, continuous matrix with the stored pixels.
  cv::Mat clone() const;
  operator cv::Mat() const { return clone(); }  // NOLINT(google-explicit-constructor)

  bool empty() const { return rows_ == 0 || cols_ == 0; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int type() const { return type_; }
  cv::Size size() const { return cv::Size(cols_, rows_); }
  std::size_t total() const { return std::size_t(rows_) * std::size_t(cols_); }
  std::size_t elemSize() const { return empty() ? 0 : std::size_t(CV_ELEM_SIZE(type_)); }

  // True when both pictures hold the same tile at (column, row) of the tile grid: the pixels are
  // stored once.
  bool sharesTileWith(const StepPicture& other, int tileColumn, int tileRow) const;
  // Pixel bytes of all tiles now kept for stored pictures, counted once each (process-wide).
  static std::size_t storedBytes();
  // The bytes those tiles take as kept, compressed.
  static std::size_t keptBytes();

  struct Tile;

 private:
  int rows_ = 0;
  int cols_ = 0;
  int type_ = 0;
  int tileColumns_ = 0;
  std::vector<std::shared_ptr<const Tile>> tiles_;  // row by row of the tile grid
};

// What to store for `picture` when `stored` is already kept: `stored` itself (sharing its pixels)
// when both hold the same pixels, else a copy of `picture`. Neither matrix may be changed in
// place afterwards.
cv::Mat keepOnce(const cv::Mat& picture, const cv::Mat& stored);

// True when both matrices have the same size, type and pixels (two empty ones are the same).
bool samePixels(const cv::Mat& a, const cv::Mat& b);

}  // namespace mainwindow
