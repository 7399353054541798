// origin.jpg is decoded while it is encoded: the bytes and the picture must be the ones saving
// and then reading give, and the reading end must never wait for bytes that will not come.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "JpegRoundTrip.h"
#include "SharedData.h"

using mainwindow::BytePipe;
using mainwindow::JpegRoundTrip;
using mainwindow::saveJpegAndReadBack;

namespace {

QImage noisePicture(int w, int h, unsigned seed) {
  QImage img(w, h, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; y++) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; x++)
      row[x] = qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1),
                    int(rng() % 256));
  }
  return img;
}

// What the window did before: save into a buffer, then read the buffer back.
void oneAfterTheOther(const QImage& picture, QByteArray* bytes, QImage* back) {
  QBuffer out(bytes);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&out, "JPG"));
  out.close();
  out.open(QIODevice::ReadOnly);
  QImageReader reader(&out, "JPG");
  ASSERT_TRUE(reader.read(back));
}

// fn on a thread of its own; false when it has not finished within the time (a reader left
// waiting), so that the test fails instead of hanging (the thread is then left behind).
template <typename Fn>
bool endsWithin(Fn fn, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  std::thread([fn, done]() mutable {
    fn();
    done->set_value();
  }).detach();
  return f.wait_for(limit) == std::future_status::ready;
}

}  // namespace

TEST(JpegRoundTrip, BytesAndPictureAreThoseOfSavingThenReading) {
  struct Case {
    const char* name;
    QImage picture;
  };
  std::vector<Case> cases = {
      {"one pixel", noisePicture(1, 1, 1)},
      {"odd sides", noisePicture(17, 9, 2)},
      {"many pieces of bytes", noisePicture(1203, 611, 3)},
  };
  const QImage portrait(QString::fromStdString(pelmar::test::sharedDir() +
                                               "/testdata/faces/astronaut.png"));
  if (!portrait.isNull())
    cases.push_back({"the portrait at 2 MP",
                     portrait.convertToFormat(QImage::Format_RGB32).scaled(1632, 1224)});
  for (const Case& c : cases) {
    QByteArray expectedBytes;
    QImage expected;
    oneAfterTheOther(c.picture, &expectedBytes, &expected);
    QByteArray bytes;
    QImage back(c.picture.size(), QImage::Format_RGB32);
    const uchar* room = back.constBits();
    JpegRoundTrip made;
    ASSERT_TRUE(endsWithin([&] { made = saveJpegAndReadBack(c.picture, &bytes, &back); }))
        << c.name;
    EXPECT_TRUE(made.saved) << c.name;
    EXPECT_TRUE(made.read) << c.name;
    EXPECT_EQ(bytes, expectedBytes) << c.name;
    EXPECT_EQ(back.format(), expected.format()) << c.name;
    EXPECT_TRUE(back == expected) << c.name;
    // Decoded into the buffer made beforehand (the caller's thread's heap).
    EXPECT_EQ(back.constBits(), room) << c.name;
  }
}

TEST(JpegRoundTrip, APictureThatCannotBeSavedLeavesNoBytesAndNoWait) {
  QByteArray bytes("left over");
  QImage back;
  JpegRoundTrip made{true, true};
  ASSERT_TRUE(endsWithin([&] { made = saveJpegAndReadBack(QImage(), &bytes, &back); }));
  EXPECT_FALSE(made.saved);
  EXPECT_FALSE(made.read);
  EXPECT_TRUE(bytes.isEmpty());
}

TEST(BytePipe, TheReaderGetsEveryByteAsWrittenAndEndsWhenTheWriterCloses) {
  // Written in pieces of odd sizes with pauses, so the reader catches up and waits; the writer
  // closes (by going) in the middle of a JPEG, or of nothing at all.
  QByteArray whole;
  QImage picture;
  oneAfterTheOther(noisePicture(300, 200, 4), &whole, &picture);
  struct Case {
    const char* name;
    int written;  // bytes of whole written before the writer goes
  };
  for (const Case& c : {Case{"everything", int(whole.size())}, Case{"half a picture", 5000},
                        Case{"nothing", 0}}) {
    QByteArray kept;
    BytePipe pipe(&kept);
    std::thread writer([&] {
      BytePipe::Writer out(&pipe);
      for (int at = 0; at < c.written;) {
        const int n = std::min(c.written - at, 997);
        ASSERT_EQ(out.write(whole.constData() + at, n), n);
        at += n;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    QByteArray read;
    bool decoded = true;
    const bool ended = endsWithin([&] {
      {
        BytePipe::Reader in(&pipe);
        while (!in.atEnd()) {
          const QByteArray piece = in.read(4096);
          if (piece.isEmpty()) break;
          read += piece;
        }
      }
      // And a decoder on such an end finishes too, with or without a picture.
      QByteArray again = kept;
      BytePipe second(&again);
      {
        BytePipe::Writer closed(&second);
      }
      BytePipe::Reader in(&second);
      QImage img;
      decoded = QImageReader(&in, "JPG").read(&img);
    });
    writer.join();
    ASSERT_TRUE(ended) << c.name;
    EXPECT_EQ(read, whole.left(c.written)) << c.name;
    EXPECT_EQ(kept, whole.left(c.written)) << c.name;
    // (A cut picture may still decode, its missing rows grey.)
    if (c.written == 0) {
      EXPECT_FALSE(decoded);
    }
    if (c.written == whole.size()) {
      EXPECT_TRUE(decoded);
    }
  }
}
