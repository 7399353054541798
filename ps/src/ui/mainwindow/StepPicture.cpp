#include "StepPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace mainwindow {

struct StepPicture::Tile {
  std::uint64_t hash = 0;
  int width = 0;  // pixels
  int height = 0;
  int type = 0;
  std::vector<unsigned char> bytes;  // rows of width * element size, one after the other
};

namespace {

using Tile = StepPicture::Tile;

// A fast 64-bit hash of a tile's bytes; equality is always confirmed by comparing the bytes.
std::uint64_t hashBytes(const unsigned char* data, std::size_t n, std::uint64_t seed) {
  std::uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ull);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  h ^= h >> 32;
  return h;
}

// The tiles of every stored picture, found by hash. A tile lives as long as a picture holds it;
// the index only points at it, and the tile's own deleter takes it out.
class TileIndex {
 public:
  static TileIndex& instance() {
    static TileIndex* index = new TileIndex;  // outlives every picture, even static ones
    return *index;
  }

  // The stored tile with these bytes, or a new one that takes them.
  std::shared_ptr<const Tile> share(Tile&& candidate) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = tiles_.equal_range(candidate.hash);
    for (auto it = range.first; it != range.second; ++it) {
      // An expired entry belongs to a tile whose deleter is waiting for the lock.
      std::shared_ptr<const Tile> kept = it->second.weak.lock();
      if (kept && kept->width == candidate.width && kept->height == candidate.height &&
          kept->type == candidate.type && kept->bytes == candidate.bytes)
        return kept;
    }
    const Tile* raw = new Tile(std::move(candidate));
    std::shared_ptr<const Tile> tile(raw, [](const Tile* t) {
      TileIndex::instance().forget(t);
      delete t;
    });
    tiles_.emplace(raw->hash, Entry{raw, tile});
    bytes_ += raw->bytes.size();
    return tile;
  }

  std::size_t bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  struct Entry {
    const Tile* tile;
    std::weak_ptr<const Tile> weak;
  };

  void forget(const Tile* tile) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = tiles_.equal_range(tile->hash);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second.tile == tile) {
        tiles_.erase(it);
        break;
      }
    }
    bytes_ -= tile->bytes.size();
  }

  std::mutex mutex_;
  std::unordered_multimap<std::uint64_t, Entry> tiles_;
  std::size_t bytes_ = 0;
};

}  // namespace

StepPicture::StepPicture(const cv::Mat& picture) {
  if (picture.empty()) return;
  CV_Assert(picture.dims == 2);
  rows_ = picture.rows;
  cols_ = picture.cols;
  type_ = picture.type();
  tileColumns_ = (cols_ + kTile - 1) / kTile;
  const int tileRows = (rows_ + kTile - 1) / kTile;
  const std::size_t pixel = picture.elemSize();
  tiles_.reserve(std::size_t(tileColumns_) * std::size_t(tileRows));
  for (int ty = 0; ty < tileRows; ++ty) {
    for (int tx = 0; tx < tileColumns_; ++tx) {
      Tile tile;
      tile.width = std::min(kTile, cols_ - tx * kTile);
      tile.height = std::min(kTile, rows_ - ty * kTile);
      tile.type = type_;
      const std::size_t line = std::size_t(tile.width) * pixel;
      tile.bytes.resize(line * std::size_t(tile.height));
      for (int y = 0; y < tile.height; ++y)
        std::memcpy(tile.bytes.data() + line * std::size_t(y),
                    picture.ptr(ty * kTile + y) + std::size_t(tx * kTile) * pixel, line);
      tile.hash = hashBytes(tile.bytes.data(), tile.bytes.size(), std::uint64_t(type_));
      tiles_.push_back(TileIndex::instance().share(std::move(tile)));
    }
  }
}

cv::Mat StepPicture::clone() const {
  if (empty()) return cv::Mat();
  cv::Mat picture(rows_, cols_, type_);
  const std::size_t pixel = picture.elemSize();
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const Tile& tile = *tiles_[i];
    const int tx = int(i % std::size_t(tileColumns_));
    const int ty = int(i / std::size_t(tileColumns_));
    const std::size_t line = std::size_t(tile.width) * pixel;
    for (int y = 0; y < tile.height; ++y)
      std::memcpy(picture.ptr(ty * kTile + y) + std::size_t(tx * kTile) * pixel,
                  tile.bytes.data() + line * std::size_t(y), line);
  }
  return picture;
}

bool StepPicture::sharesTileWith(const StepPicture& other, int tileColumn, int tileRow) const {
  if (size() != other.size() || type_ != other.type_ || tileColumn < 0 || tileRow < 0 ||
      tileColumn >= tileColumns_)
    return false;
  const std::size_t i = std::size_t(tileRow) * std::size_t(tileColumns_) + std::size_t(tileColumn);
  return i < tiles_.size() && tiles_[i] == other.tiles_[i];
}

cv::Mat keepOnce(const cv::Mat& picture, const cv::Mat& stored) {
  if (picture.empty() || stored.size() != picture.size() || stored.type() != picture.type())
    return picture.clone();
  const std::size_t line = std::size_t(picture.cols) * picture.elemSize();
  for (int y = 0; y < picture.rows; ++y)
    if (std::memcmp(picture.ptr(y), stored.ptr(y), line) != 0) return picture.clone();
  return stored;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const std::size_t line = std::size_t(a.cols) * a.elemSize();
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), line) != 0) return false;
  return true;
}

std::size_t StepPicture::storedBytes() { return TileIndex::instance().bytes(); }

}  // namespace mainwindow
