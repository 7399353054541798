#include "JpegRoundTrip.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>

#include <QImageReader>

namespace mainwindow {

BytePipe::Writer::Writer(BytePipe* pipe) : pipe_(pipe) { open(QIODevice::WriteOnly); }

BytePipe::Writer::~Writer() { close(); }

void BytePipe::Writer::close() {
  {
    std::lock_guard<std::mutex> lock(pipe_->mutex_);
    pipe_->closed_ = true;
  }
  pipe_->more_.notify_all();
  QIODevice::close();
}

qint64 BytePipe::Writer::writeData(const char* data, qint64 size) {
  {
    std::lock_guard<std::mutex> lock(pipe_->mutex_);
    if (pipe_->closed_) return -1;
    pipe_->bytes_->append(data, int(size));
  }
  pipe_->more_.notify_all();
  return size;
}

BytePipe::Reader::Reader(BytePipe* pipe) : pipe_(pipe) { open(QIODevice::ReadOnly); }

bool BytePipe::Reader::atEnd() const {
  if (QIODevice::bytesAvailable() > 0) return false;
  std::lock_guard<std::mutex> lock(pipe_->mutex_);
  return pipe_->closed_ && at_ >= pipe_->bytes_->size();
}

qint64 BytePipe::Reader::bytesAvailable() const {
  std::lock_guard<std::mutex> lock(pipe_->mutex_);
  return QIODevice::bytesAvailable() + std::max<qint64>(0, pipe_->bytes_->size() - at_);
}

qint64 BytePipe::Reader::readData(char* data, qint64 size) {
  std::unique_lock<std::mutex> lock(pipe_->mutex_);
  pipe_->more_.wait(lock, [this] { return pipe_->closed_ || pipe_->bytes_->size() > at_; });
  const qint64 n = std::min<qint64>(size, pipe_->bytes_->size() - at_);
  if (n <= 0) return -1;  // closed, and everything read
  std::memcpy(data, pipe_->bytes_->constData() + at_, size_t(n));
  at_ += n;
  return n;
}

void BytePipe::waitForBytes() const {
  std::unique_lock<std::mutex> lock(mutex_);
  more_.wait(lock, [this] { return closed_ || !bytes_->isEmpty(); });
}

JpegRoundTrip saveJpegAndReadBack(const QImage& picture, QByteArray* bytes, QImage* readBack) {
  JpegRoundTrip result;
  BytePipe pipe(bytes);
  const auto read = [&pipe, readBack] {
    // Qt picks the reader's plugin under a lock of its own, and some plugins peek at the bytes
    // while it is held whatever the format asked for; the writer takes that lock too, to pick
    // its own. The reader starts once the writer's first bytes are out (its plugin picked),
    // so that it never holds the lock while waiting for them. The encoder's first bytes are a
    // whole block (4 KB), more than any plugin peeks at.
    pipe.waitForBytes();
    BytePipe::Reader in(&pipe);
    QImageReader reader(&in, "JPG");
    return reader.read(readBack);
  };
  std::future<bool> reading;
  try {
    reading = std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    reading = std::async(std::launch::deferred, read);
  }
  {
    // Closed when it goes, whatever happens, so the reader never waits for bytes that will not
    // come.
    BytePipe::Writer out(&pipe);
    result.saved = picture.save(&out, "JPG");
  }
  result.read = reading.get();
  if (!result.saved) {
    bytes->clear();
    result.read = false;
  }
  return result;
}

}  // namespace mainwindow
