#pragma once
// A picture kept in the edit history. Consecutive steps differ only where an edit reached, so a
// stored picture is cut into tiles and every tile equal to a tile of a picture still stored is
// shared instead of copied: twenty steps of local edits cost little more than one picture. Each
// tile is kept compressed without loss, so steps that change every pixel cost a fraction of a
// picture each. Stored tiles never change; a picture taken out is always a fresh copy.
#include <opencv2/core/mat.hpp>

#include <atomic>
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

  // True when both hold the same tiles, as a copy of a stored picture does: the same pixels.
  bool sameStoredAs(const StepPicture& other) const;
  // True when both pictures hold the same tile at (column, row) of the tile grid: the pixels are
  // stored once.
  bool sharesTileWith(const StepPicture& other, int tileColumn, int tileRow) const;
  // Pixel bytes of all tiles now kept for stored pictures, counted once each (process-wide).
  static std::size_t storedBytes();
  // The bytes those tiles take as kept, compressed.
  static std::size_t keptBytes();
  // Threads that storing and reading pictures back have made so far (process-wide): the waiting
  // workers once, and any made for a job while those served another.
  static long threadsMade();

  struct Tile;

 private:
  friend class StepPictureCache;
  // The pixels into a fresh matrix, every tile shared with `near` copied from `nearPixels` (its
  // pixels) and the others decompressed; rows of tiles on a few threads when `parallel`. Never
  // touches the picture read last. Empty when `cancelled` turns true on the way. Made in
  // `*room` when it is a continuous matrix of the size and type.
  cv::Mat decode(const StepPicture* near, const cv::Mat& nearPixels, bool parallel,
                 const std::atomic<bool>* cancelled = nullptr, const cv::Mat* room = nullptr) const;

  int rows_ = 0;
  int cols_ = 0;
  int type_ = 0;
  int tileColumns_ = 0;
  std::vector<std::shared_ptr<const Tile>> tiles_;  // row by row of the tile grid
};

// Steps read back ahead. After undo or redo shows a step, the steps the next undo and redo
// would show are decompressed on a thread of the cache's own, so that taking one out is a copy.
// It holds only the pictures last named to keepAhead, a picture's pixels each; storing any new
// picture drops them all, as the history then changes under them. Taken-out pictures are fresh
// copies, as StepPicture::clone() gives them.
class StepPictureCache {
 public:
  StepPictureCache();
  ~StepPictureCache();  // stops its thread, waiting for the picture being decompressed
  StepPictureCache(const StepPictureCache&) = delete;
  StepPictureCache& operator=(const StepPictureCache&) = delete;

  // A fresh, continuous matrix with the pixels of `picture`: a copy of the decompressed ones when
  // held (waiting for them while the thread makes them), else decompressed here. Written over
  // `*room`'s pixels instead when no other matrix shares them and they fit.
  cv::Mat clone(const StepPicture& picture, cv::Mat* room = nullptr);
  // Holds exactly these pictures from now on (empty ones left out), the first named made first;
  // those not held yet are decompressed on the cache's thread, those no longer named go.
  void keepAhead(const std::vector<StepPicture>& pictures);
  // Drops every picture held and the one being made.
  void clear();
  // Pictures held with their pixels made.
  int madePictures() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// What to store for `picture` when `stored` is already kept: `stored` itself (sharing its pixels)
// when both hold the same pixels, else a copy of `picture`. Neither matrix may be changed in
// place afterwards.
cv::Mat keepOnce(const cv::Mat& picture, const cv::Mat& stored);

// True when both matrices have the same size, type and pixels (two empty ones are the same).
bool samePixels(const cv::Mat& a, const cv::Mat& b);

}  // namespace mainwindow
