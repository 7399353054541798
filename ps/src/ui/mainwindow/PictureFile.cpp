#include "PictureFile.h"

#include <libdeflate.h>

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mainwindow {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int kHeadBytes = 8 + 25;  // the signature and the IHDR chunk
// libpng's default limit on either side; larger pictures are Qt's to refuse or read.
constexpr uint32_t kMaxSide = 1000000;
// Beyond this Qt reads the file; the window scales such a picture down anyway.
constexpr uint64_t kMaxPixels = uint64_t(64) << 20;

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A 32-bit pixel as Qt keeps 8-bit RGB: the word 0xffRRGGBB.
uint32_t pixel(unsigned r, unsigned g, unsigned b) {
  return 0xff000000u | (r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff);
}
unsigned channel(uint32_t p, int c) { return (p >> (16 - 8 * c)) & 0xff; }  // 0 R, 1 G, 2 B

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// One row of filtered RGB bytes undone into pixels. `above` is the row above as pixels (all
// zero above the first row). `out` may lie over bytes of `rgb` already read: pixel x is
// written only after bytes 3x..3x+2 have been.
bool unfilterRow(unsigned filter, const unsigned char* rgb, const uint32_t* above, uint32_t width,
                 uint32_t* out) {
  unsigned r = 0, g = 0, b = 0;  // the pixel on the left, zero before the first
  switch (filter) {
    case 0:
      for (uint32_t x = 0; x < width; ++x, rgb += 3) out[x] = pixel(rgb[0], rgb[1], rgb[2]);
      return true;
    case 1:
      for (uint32_t x = 0; x < width; ++x, rgb += 3) {
        r = (r + rgb[0]) & 0xff;
        g = (g + rgb[1]) & 0xff;
        b = (b + rgb[2]) & 0xff;
        out[x] = pixel(r, g, b);
      }
      return true;
    case 2:
      for (uint32_t x = 0; x < width; ++x, rgb += 3) {
        const uint32_t up = above[x];
        out[x] = pixel(rgb[0] + channel(up, 0), rgb[1] + channel(up, 1), rgb[2] + channel(up, 2));
      }
      return true;
    case 3:
      for (uint32_t x = 0; x < width; ++x, rgb += 3) {
        const uint32_t up = above[x];
        r = (rgb[0] + ((r + channel(up, 0)) >> 1)) & 0xff;
        g = (rgb[1] + ((g + channel(up, 1)) >> 1)) & 0xff;
        b = (rgb[2] + ((b + channel(up, 2)) >> 1)) & 0xff;
        out[x] = pixel(r, g, b);
      }
      return true;
    case 4: {
      uint32_t upLeft = 0;
      for (uint32_t x = 0; x < width; ++x, rgb += 3) {
        const uint32_t up = above[x];
        r = (rgb[0] + paeth(int(r), int(channel(up, 0)), int(channel(upLeft, 0)))) & 0xff;
        g = (rgb[1] + paeth(int(g), int(channel(up, 1)), int(channel(upLeft, 1)))) & 0xff;
        b = (rgb[2] + paeth(int(b), int(channel(up, 2)), int(channel(upLeft, 2)))) & 0xff;
        out[x] = pixel(r, g, b);
        upLeft = up;
      }
      return true;
    }
    default:
      return false;
  }
}

struct Inflater {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Inflater() {
    if (d) libdeflate_free_decompressor(d);
  }
};

}  // namespace

QImage decodePlainPng(QByteArray file) {
  if (file.size() < kHeadBytes || std::memcmp(file.constData(), kSignature, 8) != 0)
    return QImage();
  // The IDAT data is moved together in place, over the chunk frames already checked.
  auto* data = reinterpret_cast<unsigned char*>(file.data());
  const size_t size = size_t(file.size());
  const unsigned char* ihdr = data + 8;
  if (bigEndian32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return QImage();
  if (libdeflate_crc32(0, ihdr + 4, 17) != bigEndian32(ihdr + 21)) return QImage();
  const uint32_t width = bigEndian32(ihdr + 8), height = bigEndian32(ihdr + 12);
  const unsigned char* kind = ihdr + 16;  // depth, colour type, compression, filter, interlace
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      uint64_t(width) * height > kMaxPixels)
    return QImage();
  if (kind[0] != 8 || kind[1] != 2 || kind[2] != 0 || kind[3] != 0 || kind[4] != 0) return QImage();

  // IDAT chunks, one after another, then IEND and the end of the file.
  unsigned char* stream = data + kHeadBytes;
  size_t streamSize = 0;
  size_t at = kHeadBytes;
  bool ended = false;
  while (!ended) {
    if (size - at < 12) return QImage();
    const uint32_t length = bigEndian32(data + at);
    if (length > size - at - 12) return QImage();
    const unsigned char* type = data + at + 4;
    if (libdeflate_crc32(0, type, size_t(length) + 4) != bigEndian32(type + 4 + length))
      return QImage();
    if (std::memcmp(type, "IDAT", 4) == 0) {
      std::memmove(stream + streamSize, type + 4, length);
      streamSize += length;
    } else if (std::memcmp(type, "IEND", 4) == 0 && length == 0 && streamSize > 0) {
      ended = true;
    } else {
      return QImage();
    }
    at += size_t(length) + 12;
  }
  if (at != size) return QImage();
  // A zlib header of the full 32 KiB window: a smaller one may make zlib refuse what a
  // whole-buffer inflater accepts.
  if (streamSize < 2 || (stream[0] >> 4) != 7) return QImage();

  // The rows are inflated into the end of the picture's own buffer and undone from its start:
  // row y's pixels end before row y+1's bytes begin, so nothing is overwritten unread.
  QImage image(int(width), int(height), QImage::Format_RGB32);
  if (image.isNull() || size_t(image.bytesPerLine()) != size_t(width) * 4) return QImage();
  const size_t rowBytes = size_t(width) * 3 + 1;
  const size_t rawSize = rowBytes * height;
  unsigned char* pixels = image.bits();
  unsigned char* raw = pixels + (size_t(width) * 4 * height - rawSize);
  const Inflater inflater;
  if (!inflater.d) return QImage();
  size_t usedIn = 0, madeOut = 0;
  if (libdeflate_zlib_decompress_ex(inflater.d, stream, streamSize, raw, rawSize, &usedIn,
                                    &madeOut) != LIBDEFLATE_SUCCESS ||
      usedIn != streamSize || madeOut != rawSize)
    return QImage();
  const std::vector<uint32_t> zeros(width, 0);
  const uint32_t* above = zeros.data();
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = raw + size_t(y) * rowBytes;
    auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(y) * width * 4);
    if (!unfilterRow(row[0], row + 1, above, width, out)) return QImage();
    above = out;
  }
  return image;
}

QImage readPicture(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // Only a file that starts as a plain PNG is read whole here.
    const QByteArray head = file.peek(kHeadBytes);
    if (head.size() == kHeadBytes && std::memcmp(head.constData(), kSignature, 8) == 0 &&
        head.mid(12, 4) == "IHDR" && head.at(24) == 8 && head.at(25) == 2 &&
        file.size() < (qint64(1) << 30)) {
      QImage decoded = decodePlainPng(file.readAll());
      if (!decoded.isNull()) return decoded;
    }
  }
  return QImage(path);
}

}  // namespace mainwindow
