#include "StepPicture.h"

#include "MatBuffers.h"

#include <zstd.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace mainwindow {

// A tile's rows are kept compressed: each row as its byte differences from the row above (a
// photo's neighbours are alike, and the differences undo in whole vectors), then zstd at its
// fastest level; a tile that does not shrink is kept as it is. Equal pixels give equal kept
// bytes, so tiles are still told apart by comparing them.
struct StepPicture::Tile {
  std::uint64_t hash = 0;  // of the kept bytes
  int width = 0;           // pixels
  int height = 0;
  int type = 0;
  bool compressed = false;
  std::vector<unsigned char> bytes;  // what is kept

  std::size_t pixelBytes() const {
    return std::size_t(width) * std::size_t(height) * std::size_t(CV_ELEM_SIZE(type));
  }
};

namespace {

using Tile = StepPicture::Tile;

std::atomic<long> gThreadsMade{0};

// How many threads share a job of `count` rows of tiles, the caller included: up to 8.
int sharesFor(int count) {
  return std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(8, count));
}

// Hands rows out one at a time until none is left; each goes to body as a range of one row.
void takeRows(const cv::Range& all, std::atomic<int>& next,
              const std::function<void(const cv::Range&)>& body) {
  for (int row = next.fetch_add(1); row < all.end; row = next.fetch_add(1))
    body(cv::Range(row, row + 1));
}

// Threads of our own that wait between jobs, so that a picture read back or stored does not pay
// for making threads, their stacks and their zstd contexts each time. One job at a time: the
// caller takes rows too, the workers join as they wake, and rows are handed out one by one, so a
// worker that wakes late takes fewer. OpenCV's pool synchronises inside its uninstrumented
// library, so the thread sanitizer, whose tree runs the window's history, would see every row as
// a race with the caller.
class RowWorkers {
 public:
  static RowWorkers& instance() {
    static RowWorkers workers;  // joins its threads when the program ends
    return workers;
  }
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;

  // Runs body over every row of `all` on the caller and up to `helpers` workers. False, with
  // nothing run, while another job holds the workers.
  bool run(const cv::Range& all, int helpers, const std::function<void(const cv::Range&)>& body) {
    std::unique_lock<std::mutex> job(jobMutex_, std::try_to_lock);
    if (!job.owns_lock()) return false;
    std::atomic<int> next{all.start};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (int(threads_.size()) < helpers) {
        threads_.emplace_back([this] { work(); });
        ++gThreadsMade;
      }
      body_ = &body;
      all_ = all;
      next_ = &next;
      wanted_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    takeRows(all, next, body);
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = 0;  // workers not woken yet stay out
    done_.wait(lock, [this] { return active_ == 0; });
    body_ = nullptr;
    next_ = nullptr;
    return true;
  }

 private:
  RowWorkers() = default;
  ~RowWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    long seen = 0;
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && wanted_ > 0); });
      if (stopping_) return;
      seen = generation_;
      --wanted_;
      ++active_;
      const std::function<void(const cv::Range&)>& body = *body_;
      const cv::Range all = all_;
      std::atomic<int>& next = *next_;
      lock.unlock();
      takeRows(all, next, body);
      lock.lock();
      if (--active_ == 0) done_.notify_all();
    }
  }

  std::mutex jobMutex_;  // held by the caller of the job running
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(const cv::Range&)>* body_ = nullptr;
  cv::Range all_;
  std::atomic<int>* next_ = nullptr;
  long generation_ = 0;
  int wanted_ = 0;  // workers that may still join the job
  int active_ = 0;  // workers in the job
  bool stopping_ = false;
};

// Rows of tiles split over up to 8 threads, the caller taking rows too: the waiting workers, or,
// while they serve another job (a store on another thread), threads made for this one.
void parallelRows(const cv::Range& all, const std::function<void(const cv::Range&)>& body) {
  const int count = all.end - all.start;
  const int shares = sharesFor(count);
  if (shares <= 1) {
    if (count > 0) body(all);
    return;
  }
  if (RowWorkers::instance().run(all, shares - 1, body)) return;
  std::atomic<int> next{all.start};
  std::vector<std::thread> others;
  others.reserve(std::size_t(shares - 1));
  for (int i = 1; i < shares; ++i) {
    others.emplace_back([&all, &next, &body] { takeRows(all, next, body); });
    ++gThreadsMade;
  }
  takeRows(all, next, body);
  for (std::thread& t : others) t.join();
}

// Per-thread zstd contexts, made once.
struct ZstdContexts {
  ZSTD_CCtx* compress = ZSTD_createCCtx();
  ZSTD_DCtx* decompress = ZSTD_createDCtx();
  ZstdContexts() = default;
  ZstdContexts(const ZstdContexts&) = delete;
  ZstdContexts& operator=(const ZstdContexts&) = delete;
  ~ZstdContexts() {
    ZSTD_freeCCtx(compress);
    ZSTD_freeDCtx(decompress);
  }
  static ZstdContexts& mine() {
    thread_local ZstdContexts c;
    return c;
  }
};

// Fills tile.bytes (and tile.compressed) from `rows` of tile.height lines of `line` bytes,
// `stride` apart.
void keepRows(Tile& tile, const unsigned char* rows, std::size_t stride, std::size_t line) {
  const std::size_t n = line * std::size_t(tile.height);
  thread_local std::vector<unsigned char> delta;
  delta.resize(n);
  std::memcpy(delta.data(), rows, line);
  for (int y = 1; y < tile.height; ++y) {
    const unsigned char* src = rows + stride * std::size_t(y);
    const unsigned char* above = src - stride;
    unsigned char* d = delta.data() + line * std::size_t(y);
    for (std::size_t i = 0; i < line; ++i) d[i] = static_cast<unsigned char>(src[i] - above[i]);
  }
  tile.bytes.resize(ZSTD_compressBound(n));
  const std::size_t packed = ZSTD_compressCCtx(ZstdContexts::mine().compress, tile.bytes.data(),
                                               tile.bytes.size(), delta.data(), n, 1);
  if (!ZSTD_isError(packed) && packed < n) {
    tile.compressed = true;
    tile.bytes.resize(packed);
  } else {
    tile.compressed = false;
    tile.bytes.resize(n);
    for (int y = 0; y < tile.height; ++y)
      std::memcpy(tile.bytes.data() + line * std::size_t(y), rows + stride * std::size_t(y), line);
  }
  tile.bytes.shrink_to_fit();
}

// Writes the tile's pixels to `rows` (tile.height lines, `stride` apart).
void readRows(const Tile& tile, unsigned char* rows, std::size_t stride, std::size_t pixel) {
  const std::size_t line = std::size_t(tile.width) * pixel;
  if (!tile.compressed) {
    for (int y = 0; y < tile.height; ++y)
      std::memcpy(rows + stride * std::size_t(y), tile.bytes.data() + line * std::size_t(y), line);
    return;
  }
  thread_local std::vector<unsigned char> delta;
  const std::size_t n = line * std::size_t(tile.height);
  delta.resize(n);
  const std::size_t got = ZSTD_decompressDCtx(ZstdContexts::mine().decompress, delta.data(), n,
                                              tile.bytes.data(), tile.bytes.size());
  // The bytes were made by keepRows and never change: anything else is a broken invariant.
  CV_Assert(!ZSTD_isError(got) && got == n);
  std::memcpy(rows, delta.data(), line);
  for (int y = 1; y < tile.height; ++y) {
    const unsigned char* d = delta.data() + line * std::size_t(y);
    unsigned char* out = rows + stride * std::size_t(y);
    const unsigned char* above = out - stride;
    for (std::size_t i = 0; i < line; ++i) out[i] = static_cast<unsigned char>(above[i] + d[i]);
  }
}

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
          kept->type == candidate.type && kept->compressed == candidate.compressed &&
          kept->bytes == candidate.bytes)
        return kept;
    }
    const Tile* raw = new Tile(std::move(candidate));
    std::shared_ptr<const Tile> tile(raw, [](const Tile* t) {
      TileIndex::instance().forget(t);
      delete t;
    });
    tiles_.emplace(raw->hash, Entry{raw, tile});
    bytes_ += raw->pixelBytes();
    keptBytes_ += raw->bytes.size();
    return tile;
  }

  std::size_t bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

  std::size_t keptBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keptBytes_;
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
    bytes_ -= tile->pixelBytes();
    keptBytes_ -= tile->bytes.size();
  }

  std::mutex mutex_;
  std::unordered_multimap<std::uint64_t, Entry> tiles_;
  std::size_t bytes_ = 0;
  std::size_t keptBytes_ = 0;
};

// The pixels of the picture read last, kept so that the next read copies the tiles both share
// instead of decompressing them: undo and redo between steps of local edits then decompress only
// what the edit changed. It names its tiles weakly: a tile the history let go is not kept alive,
// and a newer tile at a freed one's address is never taken for it. Storing a new picture drops
// it: while edits are made it would only cost a picture's worth of memory.
class LastRead {
 public:
  static LastRead& instance() {
    static LastRead* last = new LastRead;  // outlives every picture, even static ones
    return *last;
  }

  std::mutex mutex;
  cv::Mat pixels;                                // continuous, the tiles' pixels
  std::vector<std::weak_ptr<const Tile>> tiles;  // in the picture's tile order

  void dropLocked() {
    pixels.release();
    tiles.clear();
    tiles.shrink_to_fit();
  }
};

// Every StepPictureCache alive, so that storing a new picture drops what they hold.
class CacheRegistry {
 public:
  static CacheRegistry& instance() {
    static CacheRegistry* registry = new CacheRegistry;  // outlives every cache, even static ones
    return *registry;
  }

  void add(StepPictureCache::State* state) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_.push_back(state);
  }
  void remove(StepPictureCache::State* state) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_.erase(std::remove(states_.begin(), states_.end(), state), states_.end());
  }
  void dropAll();

 private:
  std::mutex mutex_;
  std::vector<StepPictureCache::State*> states_;
};

}  // namespace

struct StepPictureCache::State {
  struct Entry {
    StepPicture picture;
    // Null until made; never changed once made. The matrices go between threads only inside
    // shared pointers, whose counts the thread sanitizer sees (OpenCV counts in its own,
    // uninstrumented library).
    std::shared_ptr<const cv::Mat> pixels;
    // Where the thread makes them: allocated by the caller of keepAhead, so that the pages go
    // back with that thread's heap. Freed blocks at the top of a thread's own heap would stay
    // resident, as trimming the heap leaves them there.
    std::shared_ptr<cv::Mat> room;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Entry> entries;  // the pictures held, in the order to make them
  bool making = false;         // the thread is making `beingMade` without the lock
  StepPicture beingMade;
  std::atomic<bool> cancelMaking{false};
  bool stopping = false;
  std::thread thread;

  int findLocked(const StepPicture& picture) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].picture.sameStoredAs(picture)) return int(i);
    return -1;
  }
  // A held picture with its pixels made, to copy shared tiles from.
  const Entry* madeLocked() const {
    for (const Entry& e : entries)
      if (e.pixels) return &e;
    return nullptr;
  }
  int nextToMakeLocked() const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].pixels) return int(i);
    return -1;
  }
  // Takes every picture out (to be freed by the caller, outside the lock).
  std::vector<Entry> dropLocked() {
    std::vector<Entry> dropped;
    dropped.swap(entries);
    if (making) cancelMaking = true;
    return dropped;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || nextToMakeLocked() >= 0; });
      if (stopping) return;
      Entry& next = entries[std::size_t(nextToMakeLocked())];
      beingMade = next.picture;
      const std::shared_ptr<cv::Mat> room = next.room;
      StepPicture near;
      std::shared_ptr<const cv::Mat> nearPixels;
      if (const Entry* made = madeLocked()) {
        near = made->picture;
        nearPixels = made->pixels;
      }
      making = true;
      cancelMaking = false;
      lock.unlock();
      // One thread: the window's own work goes on beside it.
      cv::Mat made =
          beingMade.decode(nearPixels ? &near : nullptr, nearPixels ? *nearPixels : cv::Mat(),
                           false, &cancelMaking, room.get());
      auto result = made.empty() ? nullptr : std::make_shared<const cv::Mat>(std::move(made));
      lock.lock();
      making = false;
      const int i = findLocked(beingMade);
      if (i >= 0 && !entries[std::size_t(i)].pixels && result) {
        entries[std::size_t(i)].pixels = std::move(result);
        entries[std::size_t(i)].room.reset();
      }
      beingMade = StepPicture();
      changed.notify_all();
    }
  }
};

void CacheRegistry::dropAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (StepPictureCache::State* state : states_) {
    std::vector<StepPictureCache::State::Entry> dropped;
    {
      std::lock_guard<std::mutex> stateLock(state->mutex);
      dropped = state->dropLocked();
    }
  }
}

StepPictureCache::StepPictureCache() : state_(std::make_shared<State>()) {
  CacheRegistry::instance().add(state_.get());
}

StepPictureCache::~StepPictureCache() {
  CacheRegistry::instance().remove(state_.get());
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->cancelMaking = true;
    state_->changed.notify_all();
  }
  if (state_->thread.joinable()) state_->thread.join();
}

cv::Mat StepPictureCache::clone(const StepPicture& picture, cv::Mat* room) {
  if (picture.empty()) return cv::Mat();
  if (room != nullptr && !ownPixelsFit(*room, picture.size(), picture.type())) room = nullptr;
  State& s = *state_;
  StepPicture near;
  std::shared_ptr<const cv::Mat> nearPixels;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    // Being made: waiting costs less than making it a second time.
    s.changed.wait(lock, [&] { return !(s.making && s.beingMade.sameStoredAs(picture)); });
    const int i = s.findLocked(picture);
    if (i >= 0 && s.entries[std::size_t(i)].pixels) {
      const std::shared_ptr<const cv::Mat> made = s.entries[std::size_t(i)].pixels;
      lock.unlock();
      if (room == nullptr) return made->clone();
      made->copyTo(*room);
      return *room;
    }
    if (const State::Entry* made = s.madeLocked()) {
      near = made->picture;
      nearPixels = made->pixels;
    }
  }
  return picture.decode(nearPixels ? &near : nullptr, nearPixels ? *nearPixels : cv::Mat(), true,
                        nullptr, room);
}

void StepPictureCache::keepAhead(const std::vector<StepPicture>& pictures) {
  State& s = *state_;
  std::vector<State::Entry> next;
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const StepPicture& picture : pictures) {
    if (picture.empty()) continue;
    bool named = false;
    for (const State::Entry& e : next) named = named || e.picture.sameStoredAs(picture);
    if (named) continue;
    const int i = s.findLocked(picture);
    if (i >= 0) {
      next.push_back(s.entries[std::size_t(i)]);
    } else {
      // Only the address space: the thread writes the pages in.
      next.push_back(State::Entry{picture, nullptr,
                                  std::make_shared<cv::Mat>(picture.size(), picture.type())});
    }
  }
  next.swap(s.entries);  // what is no longer named goes with `next`
  if (s.making && s.findLocked(s.beingMade) < 0) s.cancelMaking = true;
  if (!s.thread.joinable()) s.thread = std::thread([&s] { s.run(); });
  s.changed.notify_all();
}

void StepPictureCache::clear() {
  std::vector<State::Entry> dropped;
  std::lock_guard<std::mutex> lock(state_->mutex);
  dropped = state_->dropLocked();
}

int StepPictureCache::madePictures() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  int made = 0;
  for (const State::Entry& e : state_->entries) made += e.pixels ? 1 : 0;
  return made;
}

StepPicture::StepPicture(const cv::Mat& picture) {
  {
    LastRead& last = LastRead::instance();
    std::lock_guard<std::mutex> lock(last.mutex);
    last.dropLocked();
  }
  CacheRegistry::instance().dropAll();
  if (picture.empty()) return;
  CV_Assert(picture.dims == 2);
  rows_ = picture.rows;
  cols_ = picture.cols;
  type_ = picture.type();
  tileColumns_ = (cols_ + kTile - 1) / kTile;
  const int tileRows = (rows_ + kTile - 1) / kTile;
  const std::size_t pixel = picture.elemSize();
  tiles_.resize(std::size_t(tileColumns_) * std::size_t(tileRows));
  // Rows of tiles in parallel: each compresses tiles of its own.
  parallelRows(cv::Range(0, tileRows), [&](const cv::Range& range) {
    for (int ty = range.start; ty < range.end; ++ty) {
      for (int tx = 0; tx < tileColumns_; ++tx) {
        Tile tile;
        tile.width = std::min(kTile, cols_ - tx * kTile);
        tile.height = std::min(kTile, rows_ - ty * kTile);
        tile.type = type_;
        const std::size_t line = std::size_t(tile.width) * pixel;
        const unsigned char* first = picture.ptr(ty * kTile) + std::size_t(tx * kTile) * pixel;
        keepRows(tile, first, picture.step[0], line);
        tile.hash = hashBytes(tile.bytes.data(), tile.bytes.size(), std::uint64_t(type_));
        tiles_[std::size_t(ty) * std::size_t(tileColumns_) + std::size_t(tx)] =
            TileIndex::instance().share(std::move(tile));
      }
    }
  });
}

cv::Mat StepPicture::clone() const {
  if (empty()) return cv::Mat();
  cv::Mat picture(rows_, cols_, type_);
  const std::size_t pixel = picture.elemSize();
  const int tileRows = int(tiles_.size() / std::size_t(tileColumns_));
  // Another thread reading at the same time decompresses everything instead of waiting.
  LastRead& last = LastRead::instance();
  std::unique_lock<std::mutex> lock(last.mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    parallelRows(cv::Range(0, tileRows), [&](const cv::Range& range) {
      for (int ty = range.start; ty < range.end; ++ty)
        for (int tx = 0; tx < tileColumns_; ++tx)
          readRows(*tiles_[std::size_t(ty) * std::size_t(tileColumns_) + std::size_t(tx)],
                   picture.ptr(ty * kTile) + std::size_t(tx * kTile) * pixel, picture.step[0],
                   pixel);
    });
    return picture;
  }
  if (last.pixels.size() != picture.size() || last.pixels.type() != type_ ||
      last.tiles.size() != tiles_.size()) {
    last.dropLocked();
    last.pixels.create(rows_, cols_, type_);
    last.tiles.resize(tiles_.size());
  }
  parallelRows(cv::Range(0, tileRows), [&](const cv::Range& range) {
    for (int ty = range.start; ty < range.end; ++ty) {
      for (int tx = 0; tx < tileColumns_; ++tx) {
        const std::size_t i = std::size_t(ty) * std::size_t(tileColumns_) + std::size_t(tx);
        const std::size_t offset = std::size_t(tx * kTile) * pixel;
        unsigned char* kept = last.pixels.ptr(ty * kTile) + offset;
        if (last.tiles[i].lock() != tiles_[i]) {
          readRows(*tiles_[i], kept, last.pixels.step[0], pixel);
          last.tiles[i] = tiles_[i];
        }
        const Tile& tile = *tiles_[i];
        const std::size_t line = std::size_t(tile.width) * pixel;
        unsigned char* out = picture.ptr(ty * kTile) + offset;
        for (int y = 0; y < tile.height; ++y)
          std::memcpy(out + picture.step[0] * std::size_t(y),
                      kept + last.pixels.step[0] * std::size_t(y), line);
      }
    }
  });
  return picture;
}

cv::Mat StepPicture::decode(const StepPicture* near, const cv::Mat& nearPixels, bool parallel,
                            const std::atomic<bool>* cancelled, const cv::Mat* room) const {
  if (empty()) return cv::Mat();
  if (near != nullptr &&
      (near->size() != size() || near->type_ != type_ || near->tiles_.size() != tiles_.size() ||
       nearPixels.size() != size() || nearPixels.type() != type_))
    near = nullptr;
  cv::Mat picture;
  if (room != nullptr && room->size() == size() && room->type() == type_ && room->isContinuous())
    picture = *room;
  else
    picture.create(rows_, cols_, type_);
  const std::size_t pixel = picture.elemSize();
  std::atomic<bool> stopped{false};
  // Tile by tile: a few rows of tiles on several threads would leave some with a row more.
  auto some = [&](const cv::Range& range) {
    for (int t = range.start; t < range.end; ++t) {
      if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) {
        stopped = true;
        return;
      }
      const int ty = t / tileColumns_;
      const int tx = t % tileColumns_;
      const std::size_t i = std::size_t(t);
      const std::size_t offset = std::size_t(tx * kTile) * pixel;
      unsigned char* out = picture.ptr(ty * kTile) + offset;
      if (near == nullptr || near->tiles_[i] != tiles_[i]) {
        readRows(*tiles_[i], out, picture.step[0], pixel);
        continue;
      }
      const Tile& tile = *tiles_[i];
      const std::size_t line = std::size_t(tile.width) * pixel;
      const unsigned char* from = nearPixels.ptr(ty * kTile) + offset;
      for (int y = 0; y < tile.height; ++y)
        std::memcpy(out + picture.step[0] * std::size_t(y),
                    from + nearPixels.step[0] * std::size_t(y), line);
    }
  };
  const cv::Range all(0, int(tiles_.size()));
  if (parallel)
    parallelRows(all, some);
  else
    some(all);
  if (stopped) return cv::Mat();
  return picture;
}

bool StepPicture::sameStoredAs(const StepPicture& other) const {
  return rows_ == other.rows_ && cols_ == other.cols_ && type_ == other.type_ &&
         tiles_ == other.tiles_;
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

std::size_t StepPicture::keptBytes() { return TileIndex::instance().keptBytes(); }

long StepPicture::threadsMade() { return gThreadsMade.load(); }

}  // namespace mainwindow
