#include <ncnn/modelbin.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include <ncnn/datareader.h>

namespace ncnn {

namespace {

// Storage tags that precede a type-0 weight blob in the .bin file.
const uint32_t kTagFloat16 = 0x01306B47;
const uint32_t kTagInt8 = 0x000D4B38;
const uint32_t kTagFloat32Raw = 0x0002C056;

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

bool readExact(const DataReader& dr, void* buf, size_t size) { return dr.read(buf, size) == size; }

// w raw floats. A count the file cannot back (a damaged or hostile header) must not allocate
// gigabytes up front, so large blobs are read in pieces and allocated as the data arrives.
Mat readFloats(const DataReader& dr, int w) {
  const size_t kDirect = size_t(1) << 22;
  if (size_t(w) <= kDirect) {
    Mat m(w);
    return readExact(dr, m.data, size_t(w) * 4) ? m : Mat();
  }
  std::vector<float> data;
  while (data.size() < size_t(w)) {
    const size_t n = std::min(kDirect, size_t(w) - data.size());
    const size_t at = data.size();
    data.resize(at + n);
    if (!readExact(dr, data.data() + at, n * 4)) return Mat();
  }
  Mat m(w);
  memcpy(m.data, data.data(), size_t(w) * 4);
  return m;
}

}  // namespace

ModelBin::~ModelBin() = default;

Mat ModelBin::load(int w, int h, int type) const {
  if (w < 0 || h < 0 || (h && size_t(w) * h > size_t(INT32_MAX))) return Mat();
  Mat m = load(w * h, type);
  return m.empty() ? m : m.reshape(w, h);
}

Mat ModelBin::load(int w, int h, int c, int type) const {
  if (w < 0 || h < 0 || c < 0 || size_t(w) * h * c > size_t(INT32_MAX)) return Mat();
  Mat m = load(w * h * c, type);
  return m.empty() ? m : m.reshape(w, h, c);
}

ModelBinFromDataReader::ModelBinFromDataReader(const DataReader& dr) : dr_(dr) {}

Mat ModelBinFromDataReader::load(int w, int type) const {
  // One weight blob of more than 128 M elements is not plausible; this bounds what a damaged
  // parameter line can make the reader allocate.
  if (w <= 0 || w > (1 << 27)) return Mat();
  if (type == 1) return readFloats(dr_, w);
  if (type != 0) return Mat();
  uint32_t tag = 0;
  if (!readExact(dr_, &tag, 4)) return Mat();
  if (tag == kTagFloat16) {
    std::vector<unsigned short> half(align4(size_t(w) * 2) / 2);
    if (!readExact(dr_, half.data(), half.size() * 2)) return Mat();
    Mat m(w);
    float* p = m;
    for (int i = 0; i < w; i++) p[i] = float16_to_float32(half[i]);
    return m;
  }
  if (tag == kTagInt8) {
    Mat m(w, size_t(1));
    std::vector<unsigned char> bytes(align4(size_t(w)));
    if (!readExact(dr_, bytes.data(), bytes.size())) return Mat();
    memcpy(m.data, bytes.data(), size_t(w));
    return m;
  }
  if (tag == kTagFloat32Raw || tag == 0) return readFloats(dr_, w);
  // Any other non-zero tag: a 256-entry value table, then one byte index per weight.
  float table[256];
  if (!readExact(dr_, table, sizeof(table))) return Mat();
  std::vector<unsigned char> index(align4(size_t(w)));
  if (!readExact(dr_, index.data(), index.size())) return Mat();
  Mat m(w);
  float* p = m;
  for (int i = 0; i < w; i++) p[i] = table[index[i]];
  return m;
}

ModelBinFromMatArray::ModelBinFromMatArray(const Mat* weights) : weights_(weights) {}

Mat ModelBinFromMatArray::load(int w, int) const {
  if (!weights_) return Mat();
  Mat m = *weights_++;
  if (m.empty() || size_t(w) != size_t(m.w) * m.h * m.d * m.c) return Mat();
  return m.reshape(w);
}

}  // namespace ncnn
