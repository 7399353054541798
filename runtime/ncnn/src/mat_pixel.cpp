// Conversions between interleaved 8-bit pictures and planar float Mats.
#include <algorithm>
#include <cmath>
#include <vector>

#include <ncnn/mat.h>

namespace ncnn {

namespace {

// Turns interleaved byte pictures into planar float Mats and back, changing channel order, adding
// alpha or mixing down to gray on the way. Each conversion first asks channelMap for a small table
// giving the source of each output channel, then fills its output by following that table. The
// overloads without a stride work out the one for tightly packed rows and pass on to the overloads
// that take it. Resizing is done on bytes in the source format, and the result then takes the
// ordinary import path. Values keep their 0 to 255 scale in the float Mats.
int channelsOf(int format) {
  switch (format) {
    case Mat::PIXEL_RGB:
    case Mat::PIXEL_BGR:
      return 3;
    case Mat::PIXEL_GRAY:
      return 1;
    case Mat::PIXEL_RGBA:
    case Mat::PIXEL_BGRA:
      return 4;
    default:
      return 0;
  }
}

// For each output channel, the source channel it reads (-1: constant 255 alpha, -2: gray mix).
bool channelMap(int type, int* map, int* inCh, int* outCh) {
  const int from = type & Mat::PIXEL_FORMAT_MASK;
  int to = (type & Mat::PIXEL_CONVERT_MASK) >> Mat::PIXEL_CONVERT_SHIFT;
  // A type with no conversion part keeps its own format, so the map becomes the identity.
  if (to == 0) to = from;
  *inCh = channelsOf(from);
  *outCh = channelsOf(to);
  // An unsupported format counts as 0 channels and is refused here, before map is written; callers
  // must not read map after false.
  if (!*inCh || !*outCh) return false;
  // Source positions of R, G, B, A (A = -1 when absent).
  int r, g, b, a = -1;
  switch (from) {
    case Mat::PIXEL_RGB:
      r = 0, g = 1, b = 2;
      break;
    case Mat::PIXEL_BGR:
      r = 2, g = 1, b = 0;
      break;
    case Mat::PIXEL_RGBA:
      r = 0, g = 1, b = 2, a = 3;
      break;
    case Mat::PIXEL_BGRA:
      r = 2, g = 1, b = 0, a = 3;
      break;
    default:
      // Only gray gets here. Its single channel stands in for R, G and B, and a stays -1, so gray
      // to RGBA gives the map 0, 0, 0, -1.
      r = g = b = 0;
      break;
  }
  switch (to) {
    case Mat::PIXEL_RGB:
      map[0] = r, map[1] = g, map[2] = b;
      break;
    case Mat::PIXEL_BGR:
      map[0] = b, map[1] = g, map[2] = r;
      break;
    case Mat::PIXEL_RGBA:
      // BGRA to RGBA, for example, gives 2, 1, 0, 3, while BGR to RGBA gives 2, 1, 0, -1 and so an
      // opaque alpha.
      map[0] = r, map[1] = g, map[2] = b, map[3] = a;
      break;
    case Mat::PIXEL_BGRA:
      map[0] = b, map[1] = g, map[2] = r, map[3] = a;
      break;
    case Mat::PIXEL_GRAY:
      map[0] = from == Mat::PIXEL_GRAY ? 0 : -2;
      break;
  }
  return true;
}

}  // namespace

Mat Mat::from_pixels(const unsigned char* pixels, int type, int w, int h, Allocator* allocator) {
  int inCh = 0, outCh = 0, map[4];
  if (!channelMap(type, map, &inCh, &outCh)) return Mat();
  return from_pixels(pixels, type, w, h, w * inCh, allocator);
}

Mat Mat::from_pixels(const unsigned char* pixels, int type, int w, int h, int stride,
                     Allocator* allocator) {
  int inCh = 0, outCh = 0, map[4] = {0, 0, 0, 0};
  if (!pixels || w <= 0 || h <= 0 || !channelMap(type, map, &inCh, &outCh)) return Mat();
  // Gray from colour: ITU-R BT.601 weights on R, G, B.
  const int from = type & PIXEL_FORMAT_MASK;
  // Green is channel 1 in each colour format, so only red and blue trade places, between 0 and 2.
  // The positions matter only for a -2 entry, which a gray source never gets.
  const int rPos = (from == PIXEL_BGR || from == PIXEL_BGRA) ? 2 : 0;
  const int bPos = 2 - rPos;
  Mat m(w, h, outCh, 4u, allocator);
  for (int q = 0; q < outCh; q++) {
    float* out = m.channel(q);
    for (int y = 0; y < h; y++) {
      const unsigned char* src = pixels + size_t(stride) * y;
      // Rows inside one channel follow each other without padding; any gap between channels is
      // handled by channel(q).
      float* dst = out + size_t(w) * y;
      const int s = map[q];
      if (s >= 0) {
        for (int x = 0; x < w; x++) dst[x] = src[x * inCh + s];
      } else if (s == -1) {
        for (int x = 0; x < w; x++) dst[x] = 255.f;
      } else {
        for (int x = 0; x < w; x++) {
          const unsigned char* px = src + x * inCh;
          dst[x] = 0.299f * px[rPos] + 0.587f * px[1] + 0.114f * px[bPos];
        }
      }
    }
  }
  return m;
}

namespace {

// Bilinear resize of interleaved 8-bit pixels with pixel-centre alignment.
void resizeBilinear(const unsigned char* src, int w, int h, int stride, int ch, unsigned char* dst,
                    int tw, int th) {
  const float sx = float(w) / tw, sy = float(h) / th;
  // Columns and weights are the same for each row, so they are worked out once.
  std::vector<int> x0(tw), x1(tw);
  std::vector<float> ax(tw);
  for (int x = 0; x < tw; x++) {
    // Maps the centre of a target pixel into source coordinates. Going from 4 to 2 columns, sx is
    // 2 and x = 1 gives 2.5, an even mix of columns 2 and 3. Going from 2 to 4, x = 0 gives -0.25,
    // which the next line raises to 0.
    float fx = (x + 0.5f) * sx - 0.5f;
    fx = std::max(fx, 0.f);
    int ix = int(fx);
    // At the right edge the weight becomes 0 and both columns are the last one, so nothing past
    // the row is read.
    if (ix >= w - 1) {
      ix = w - 1;
      fx = float(ix);
    }
    x0[x] = ix;
    x1[x] = std::min(ix + 1, w - 1);
    ax[x] = fx - ix;
  }
  for (int y = 0; y < th; y++) {
    float fy = (y + 0.5f) * sy - 0.5f;
    fy = std::max(fy, 0.f);
    int iy = int(fy);
    if (iy >= h - 1) {
      iy = h - 1;
      fy = float(iy);
    }
    const int iy1 = std::min(iy + 1, h - 1);
    const float ay = fy - iy;
    const unsigned char* r0 = src + size_t(stride) * iy;
    const unsigned char* r1 = src + size_t(stride) * iy1;
    unsigned char* out = dst + size_t(tw) * ch * y;
    for (int x = 0; x < tw; x++) {
      for (int k = 0; k < ch; k++) {
        const float top = r0[x0[x] * ch + k] * (1 - ax[x]) + r0[x1[x] * ch + k] * ax[x];
        const float bottom = r1[x0[x] * ch + k] * (1 - ax[x]) + r1[x1[x] * ch + k] * ax[x];
        const float v = top * (1 - ay) + bottom * ay;
        // A blend of bytes is not negative, so adding 0.5 and cutting off the fraction rounds to
        // nearest: 99.6 becomes 100.
        out[x * ch + k] = static_cast<unsigned char>(std::min(255.f, v + 0.5f));
      }
    }
  }
}

}  // namespace

Mat Mat::from_pixels_resize(const unsigned char* pixels, int type, int w, int h, int target_width,
                            int target_height, Allocator* allocator) {
  int inCh = 0, outCh = 0, map[4];
  if (!channelMap(type, map, &inCh, &outCh)) return Mat();
  return from_pixels_resize(pixels, type, w, h, w * inCh, target_width, target_height, allocator);
}

Mat Mat::from_pixels_resize(const unsigned char* pixels, int type, int w, int h, int stride,
                            int target_width, int target_height, Allocator* allocator) {
  int inCh = 0, outCh = 0, map[4];
  if (!pixels || w <= 0 || h <= 0 || target_width <= 0 || target_height <= 0 ||
      !channelMap(type, map, &inCh, &outCh))
    return Mat();
  // With no change of size, the caller's pixels and stride are used directly, without a temporary
  // copy.
  if (w == target_width && h == target_height)
    return from_pixels(pixels, type, w, h, stride, allocator);
  // The buffer keeps the source's channel count because conversion comes after resizing. Its rows
  // are tightly packed, hence the new stride below.
  std::vector<unsigned char> resized(size_t(target_width) * target_height * inCh);
  resizeBilinear(pixels, w, h, stride, inCh, resized.data(), target_width, target_height);
  return from_pixels(resized.data(), type, target_width, target_height, target_width * inCh,
                     allocator);
}

void Mat::to_pixels(unsigned char* pixels, int type) const {
  int inCh = 0, outCh = 0, map[4];
  if (!channelMap(type, map, &inCh, &outCh)) return;
  // The stride counts output channels, since the buffer receives the converted format.
  to_pixels(pixels, type, w * outCh);
}

void Mat::to_pixels(unsigned char* pixels, int type, int stride) const {
  // Here the Mat holds the "from" format and the pixels receive the "to" format.
  int inCh = 0, outCh = 0, map[4] = {0, 0, 0, 0};
  // The Mat needs at least the channels of its stated format; extra ones are ignored. On refusal
  // the caller's buffer is left untouched and nothing is reported.
  if (!pixels || empty() || !channelMap(type, map, &inCh, &outCh) || c < inCh) return;
  const int from = type & PIXEL_FORMAT_MASK;
  const int rPos = (from == PIXEL_BGR || from == PIXEL_BGRA) ? 2 : 0;
  const int bPos = 2 - rPos;
  auto sat = [](float v) {
    // Clamping must come before the cast, as converting an out-of-range float to a byte is
    // undefined. So -3.2 gives 0, 254.5 gives 255 and 300 gives 255. With 0.f as the first
    // argument of max, NaN also ends up as 0.
    return static_cast<unsigned char>(std::min(255.f, std::max(0.f, std::round(v))));
  };
  for (int y = 0; y < h; y++) {
    unsigned char* dst = pixels + size_t(stride) * y;
    for (int x = 0; x < w; x++) {
      // One index serves each plane, because they share the same width and row layout.
      const size_t i = size_t(w) * y + x;
      for (int q = 0; q < outCh; q++) {
        const int s = map[q];
        float v;
        if (s >= 0)
          v = channel(s)[i];
        else if (s == -1)
          v = 255.f;
        else
          v = 0.299f * channel(rPos)[i] + 0.587f * channel(1)[i] + 0.114f * channel(bPos)[i];
        dst[x * outCh + q] = sat(v);
      }
    }
  }
}

}  // namespace ncnn
