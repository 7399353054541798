// Opening a picture file: a plain 8-bit RGB PNG is decoded by the window's own reader, every
// other file by Qt; either way the QImage is the one Qt makes of the file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "PictureFile.h"

using mainwindow::decodePlainPng;
using mainwindow::readPicture;

namespace {

// Appends v with its most significant byte first, the order PNG uses for lengths, sizes and CRCs:
// 300 becomes 00 00 01 2C.
void put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xff));
}

std::string chunk(const std::string& type, const std::string& data) {
  std::string c;
  put32(c, uint32_t(data.size()));
  // The CRC covers the type and the data but not the length, so the two are joined before crc32
  // sees them.
  const std::string body = type + data;
  c += body;
  put32(c, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return c;
}

// Picks the neighbour closest to a + b - c. Ties go to a, then b, then c, and a decoder must break
// them the same way or it restores other pixels. With a = 10, b = 20, c = 15 the distances are 5,
// 5 and 0, so the result is 15.
int paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// How a test PNG is made: its pixels (8-bit RGB rows), the filter of each row, the zlib
// settings, how the stream is cut into IDATs and what else goes into the file.
struct PngRecipe {
  int width = 0, height = 0;
  // Must hold at least width * height * 3 bytes: makePng reads that many without checking.
  std::vector<unsigned char> rgb;                // width * 3 bytes per row
  // Left empty, makePng takes filters 0 to 4 in turn, one per row.
  std::function<int(int row)> filter = nullptr;  // 0..4 (5 and up: a broken filter byte)
  int level = 6;
  int windowBits = 15;
  // Must be above 0, because the loop that cuts the stream advances by this amount.
  size_t idatSize = 1 << 20;
  // These change only the bytes in IHDR; makePng still lays the rows out as 8-bit RGB without
  // interlacing.
  unsigned char depth = 8, colourType = 2, interlace = 0;
  std::string beforeData;  // whole chunks before the first IDAT
  std::string afterEnd;    // bytes after IEND
  bool breakIdatCrc = false;
  bool dropEnd = false;
};

// Filters the rows, deflates them as one zlib stream and then wraps that stream in chunks. The
// recipe's defects go in at the last step, except for the filter byte and the window size, which
// are part of the stream itself.
QByteArray makePng(const PngRecipe& r) {
  const size_t rowBytes = size_t(r.width) * 3;
  std::string filtered;
  for (int y = 0; y < r.height; ++y) {
    const int f = r.filter ? r.filter(y) : y % 5;
    filtered.push_back(char(f));
    const unsigned char* cur = r.rgb.data() + y * rowBytes;
    const unsigned char* up = y > 0 ? cur - rowBytes : nullptr;
    for (size_t i = 0; i < rowBytes; ++i) {
      // a is the same channel one pixel to the left (3 bytes back), b the byte above and c the one
      // above left. Neighbours outside the picture count as 0, so the first pixel and the first
      // row need no special case.
      const int a = i >= 3 ? cur[i - 3] : 0, b = up ? up[i] : 0;
      const int c = (i >= 3 && up) ? up[i - 3] : 0;
      // Stays 0 for filter 0 and for a broken filter byte, whose row then holds the raw pixel
      // bytes.
      int predictor = 0;
      if (f == 1) predictor = a;
      if (f == 2) predictor = b;
      if (f == 3) predictor = (a + b) / 2;
      if (f == 4) predictor = paethPredictor(a, b, c);
      // The difference is kept modulo 256: pixel 10 with predictor 250 gives -240, stored as 16,
      // and a decoder gets 250 + 16 = 266, which is 10 again.
      filtered.push_back(char((cur[i] - predictor) & 0xff));
    }
  }
  z_stream z{};
  deflateInit2(&z, r.level, Z_DEFLATED, r.windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound leaves enough room for the single deflate call with Z_FINISH to write the whole
  // stream; total_out then gives the real size.
  std::string stream(deflateBound(&z, uLong(filtered.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(filtered.data());
  z.avail_in = uInt(filtered.size());
  z.next_out = reinterpret_cast<Bytef*>(stream.data());
  z.avail_out = uInt(stream.size());
  deflate(&z, Z_FINISH);
  stream.resize(z.total_out);
  deflateEnd(&z);

  std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
  put32(ihdr, uint32_t(r.width));
  put32(ihdr, uint32_t(r.height));
  ihdr += std::string{char(r.depth), char(r.colourType), 0, 0, char(r.interlace)};
  png += chunk("IHDR", ihdr) + r.beforeData;
  // A 2500-byte stream with idatSize 1000 becomes IDATs of 1000, 1000 and 500 bytes.
  for (size_t at = 0; at < stream.size(); at += r.idatSize) {
    std::string c = chunk("IDAT", stream.substr(at, r.idatSize));
    // Flips one bit in the last CRC byte of the first IDAT; the compressed data stays intact, so
    // only a reader that checks the CRC can notice.
    if (r.breakIdatCrc && at == 0) c.back() = char(c.back() ^ 1);
    png += c;
  }
  if (!r.dropEnd) png += chunk("IEND", "");
  png += r.afterEnd;
  return QByteArray(png.data(), int(png.size()));
}

// A photo-like picture: smooth gradients with noise, so that every filter has work to do.
PngRecipe picture(int width, int height, int seed) {
  PngRecipe r;
  r.width = width;
  r.height = height;
  cv::Mat noise(height, width, CV_8UC3);
  // The fixed seed gives the same noise on each run; the upper bound is exclusive, so values run
  // from 0 to 47.
  cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 0, 48);
  r.rgb.resize(size_t(width) * height * 3);
  // The cast wraps sums modulo 256: x = 100, y = 20, c = 0 with noise 10 gives (100 + 60) * 2 + 10
  // = 330, stored as 74.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        r.rgb[(size_t(y) * width + x) * 3 + c] = static_cast<unsigned char>(
            (x * (c + 1) + y * (3 - c)) * 2 + noise.at<cv::Vec3b>(y, x)[c]);
  return r;
}

// Everything of a QImage that a reader sets: format, size, pixels and metadata.
void expectSameImage(const QImage& mine, const QImage& qt, const std::string& what) {
  // Two null images count as equal, which is how a file that Qt refuses is compared. A mismatch
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(mine.isNull(), qt.isNull()) << what;
  EXPECT_EQ(mine.format(), qt.format()) << what;
  EXPECT_EQ(mine.size(), qt.size()) << what;
  // The comparison of two QImages does not cover resolution or text, so those are checked one by
  // one.
  EXPECT_TRUE(mine == qt) << what << ": pixels differ";
  EXPECT_EQ(mine.dotsPerMeterX(), qt.dotsPerMeterX()) << what;
  EXPECT_EQ(mine.dotsPerMeterY(), qt.dotsPerMeterY()) << what;
  EXPECT_EQ(mine.offset(), qt.offset()) << what;
  EXPECT_EQ(mine.textKeys(), qt.textKeys()) << what;
  EXPECT_EQ(mine.colorSpace(), qt.colorSpace()) << what;
  EXPECT_EQ(mine.devicePixelRatio(), qt.devicePixelRatio()) << what;
}

}  // namespace

TEST(PictureFile, PlainRgbPngsDecodeAsQtDecodesThem) {
  struct Case {
    const char* name;
    int width, height;
    std::function<int(int)> filter;
    int level;
    size_t idatSize;
  };
  // A null filter means the five filters in turn. In the last case each compressed byte sits in
  // its own IDAT, so even the two-byte zlib header is split between chunks.
  const Case cases[] = {
      {"no filter", 37, 21, [](int) { return 0; }, 6, 1 << 20},
      {"sub", 37, 21, [](int) { return 1; }, 6, 1 << 20},
      {"up", 37, 21, [](int) { return 2; }, 6, 1 << 20},
      {"average", 37, 21, [](int) { return 3; }, 6, 1 << 20},
      {"paeth", 37, 21, [](int) { return 4; }, 6, 1 << 20},
      {"every filter by turns", 333, 101, nullptr, 6, 1 << 20},
      {"one pixel", 1, 1, [](int) { return 4; }, 6, 1 << 20},
      {"one column", 1, 40, nullptr, 6, 1 << 20},
      {"one row", 300, 1, [](int) { return 4; }, 6, 1 << 20},
      {"stored, not compressed", 64, 48, nullptr, 0, 1 << 20},
      {"best compression", 64, 48, nullptr, 9, 1 << 20},
      {"many small IDATs", 200, 90, nullptr, 1, 1000},
      {"IDATs of one byte", 12, 7, nullptr, 6, 1},
  };
  int seed = 1;
  for (const Case& c : cases) {
    PngRecipe r = picture(c.width, c.height, seed++);
    r.filter = c.filter;
    r.level = c.level;
    r.idatSize = c.idatSize;
    const QByteArray png = makePng(r);
    const QImage qt = QImage::fromData(png);
    // Without Qt's picture there is nothing to compare with, so a fault in makePng shows up here
    // and not as a decoder failure.
    ASSERT_FALSE(qt.isNull()) << c.name << ": the test picture itself is broken";
    const QImage mine = decodePlainPng(png);
    ASSERT_FALSE(mine.isNull()) << c.name << ": a plain PNG was left to Qt";
    expectSameImage(mine, qt, c.name);
  }
}

// Each case changes one thing in a copy of the same plain picture. decodePlainPng must answer with
// a null image, and readPicture must still end up with Qt's result, even where that is a null
// image.
TEST(PictureFile, AnythingElseIsLeftToQt) {
  const PngRecipe plain = picture(40, 30, 7);
  struct Case {
    const char* name;
    std::function<void(PngRecipe&)> change;
  };
  const Case cases[] = {
      {"a text chunk",
       [](PngRecipe& r) { r.beforeData = chunk("tEXt", std::string("Title\0x", 7)); }},
      {"a resolution chunk",
       [](PngRecipe& r) {
         // 0x0B13 is 2835 pixels per metre, about 72 dpi, and the final 1 names the metre as unit.
         // The explicit length is needed because the data contains zero bytes.
         r.beforeData = chunk("pHYs", std::string("\0\0\x0b\x13\0\0\x0b\x13\x01", 9));
       }},
      {"an sRGB chunk", [](PngRecipe& r) { r.beforeData = chunk("sRGB", std::string("\0", 1)); }},
      {"bytes after IEND", [](PngRecipe& r) { r.afterEnd = "junk"; }},
      {"no IEND", [](PngRecipe& r) { r.dropEnd = true; }},
      {"a broken IDAT CRC", [](PngRecipe& r) { r.breakIdatCrc = true; }},
      {"a broken filter byte",
       [](PngRecipe& r) { r.filter = [](int y) { return y == 3 ? 5 : 1; }; }},
      {"a small zlib window", [](PngRecipe& r) { r.windowBits = 9; }},
      {"interlaced", [](PngRecipe& r) { r.interlace = 1; }},
      {"16-bit", [](PngRecipe& r) { r.depth = 16; }},
      {"RGBA", [](PngRecipe& r) { r.colourType = 6; }},
  };
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    PngRecipe r = plain;
    c.change(r);
    const QByteArray png = makePng(r);
    EXPECT_TRUE(decodePlainPng(png).isNull()) << c.name << ": decoded instead of left to Qt";
    const QString path = dir.filePath(QString("case.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(png);
    // Closing writes out the buffered bytes before the two readers open the path.
    f.close();
    expectSameImage(readPicture(path), QImage(path), c.name);
  }
  // Cut short anywhere, a plain PNG is Qt's to read (or to refuse).
  const QByteArray whole = makePng(plain);
  // The cuts fall in an empty file, in the signature, in IHDR, right after IHDR (8 + 25 = 33), in
  // the first IDAT, in the last IDAT's CRC (IEND takes 12 bytes, so 13 reaches one further) and in
  // IEND's CRC.
  for (int keep : {0, 7, 20, 33, 60, whole.size() - 13, whole.size() - 1}) {
    EXPECT_TRUE(decodePlainPng(whole.left(keep)).isNull()) << "cut at " << keep;
  }
}

TEST(PictureFile, ReadsFilesAsQtDoes) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A PNG as the image tools write it (several IDATs), a JPEG, a PNG of a grey picture, a file
  // with a wrong extension, one that is not a picture and one that does not exist.
  cv::Mat photo(300, 420, CV_8UC3);
  cv::RNG(3).fill(photo, cv::RNG::NORMAL, 128, 40);
  const std::string png = dir.filePath("photo.png").toStdString();
  ASSERT_TRUE(cv::imwrite(png, photo));
  ASSERT_TRUE(cv::imwrite(dir.filePath("photo.jpg").toStdString(), photo));
  cv::Mat grey;
  cv::extractChannel(photo, grey, 1);
  ASSERT_TRUE(cv::imwrite(dir.filePath("grey.png").toStdString(), grey));
  // PNG bytes under a JPEG name: the result must match what Qt makes of such a file.
  QFile::copy(dir.filePath("photo.png"), dir.filePath("named_as.jpg"));
  QFile text(dir.filePath("text.png"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  QFile pngFile(dir.filePath("photo.png"));
  ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
  // Checked separately because the loop below would also pass if readPicture handed this file to
  // Qt.
  EXPECT_FALSE(decodePlainPng(pngFile.readAll()).isNull()) << "the image tools' PNG left to Qt";
  for (const char* name :
       {"photo.png", "photo.jpg", "grey.png", "named_as.jpg", "text.png", "missing.png"}) {
    const QString path = dir.filePath(name);
    expectSameImage(readPicture(path), QImage(path), name);
  }
}
