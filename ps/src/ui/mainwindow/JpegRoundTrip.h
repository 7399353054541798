#pragma once
// A picture saved as JPEG and the picture its bytes decode to, made side by side: the decoder
// takes each piece of the bytes as the encoder writes it, on a thread of its own, so the two
// take about as long as the slower of them instead of both together. The bytes and the picture
// are the ones QImage::save and then QImageReader make of the same picture.
#include <condition_variable>
#include <mutex>

#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace mainwindow {

// Bytes written on one thread and read on another while they are still being written. The
// bytes stay whole in the array given, for the file too.
class BytePipe {
 public:
  explicit BytePipe(QByteArray* bytes) : bytes_(bytes) {}

  // The writing end: bytes appended to the array; closed by close() or when destroyed, after
  // which the reader ends once it has read them all.
  class Writer : public QIODevice {
   public:
    explicit Writer(BytePipe* pipe);
    ~Writer() override;
    bool isSequential() const override { return true; }
    void close() override;

   protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

   private:
    BytePipe* pipe_;
  };

  // The reading end: a read waits until there are bytes it has not read, or the writer's end
  // is closed (then it reads what is left, and after that the end).
  class Reader : public QIODevice {
   public:
    explicit Reader(BytePipe* pipe);
    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

   protected:
    qint64 readData(char* data, qint64 size) override;
    qint64 writeData(const char*, qint64) override { return -1; }

   private:
    BytePipe* pipe_;
    qint64 at_ = 0;
  };

  // Returns once there are bytes to read or the writer's end is closed.
  void waitForBytes() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable more_;
  QByteArray* bytes_;
  bool closed_ = false;
};

struct JpegRoundTrip {
  bool saved = false;  // bytes holds the whole file
  bool read = false;   // readBack is what it decodes to
};

// picture.save(..., "JPG") into bytes, and its bytes read back into readBack (whose buffer is
// reused when its size and format fit). Where no thread can be had, the two run one after the
// other. bytes is left empty when the picture could not be saved.
JpegRoundTrip saveJpegAndReadBack(const QImage& picture, QByteArray* bytes, QImage* readBack);

}  // namespace mainwindow
