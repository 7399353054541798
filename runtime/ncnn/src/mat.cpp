/*
 * Holds tensors of up to four dimensions in one reference-counted block, and converts between
 * 16-bit and 32-bit floats. The create calls end in allocate_shape, which puts the count and the
 * block's address behind the elements; copies share the block and the last release frees it. With
 * three or more dimensions allocate_shape rounds a channel up to 16 bytes, so channels lie cstep
 * elements apart, which may exceed w * h * d. The views from channel, depth, channel_range,
 * row_range and range hold no reference, so their source must keep the memory alive while they are
 * used.
 */
#include <ncnn/mat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <ncnn/allocator.h>

namespace ncnn {

namespace {

// Rounds sz up to a multiple of n, which must be a power of two for the mask to work: 36 with n =
// 16 gives (36 + 15) & ~15 = 48.
size_t alignSize(size_t sz, size_t n) { return (sz + n - 1) & ~(n - 1); }

// The reference count lives just after the data block, as one allocation.
void* allocate(size_t bytes, Allocator* allocator) {
  return allocator ? allocator->fastMalloc(bytes) : fastMalloc(bytes);
}

// Has to get the allocator that allocate was given, null included, or the block goes back to the
// wrong heap.
void deallocate(void* p, Allocator* allocator) {
  if (allocator)
    allocator->fastFree(p);
  else
    fastFree(p);
}

// Returns the count as it was before the change, so a release that gets 1 back was the last
// holder. Acquire-release order makes the other holders' writes visible before the block is freed.
int atomicAdd(int* p, int delta) { return __atomic_fetch_add(p, delta, __ATOMIC_ACQ_REL); }

}  // namespace

Mat::Mat()
    : data(nullptr),
      refcount(nullptr),
      elemsize(0),
      elempack(0),
      allocator(nullptr),
      dims(0),
      w(0),
      h(0),
      d(0),
      c(0),
      cstep(0) {}

// Delegating to Mat() first matters: allocate_shape compares the old fields and releases the old
// block, so they must be set before create runs.
Mat::Mat(int _w, size_t _elemsize, Allocator* _allocator) : Mat() {
  create(_w, _elemsize, _allocator);
}
Mat::Mat(int _w, int _h, size_t _elemsize, Allocator* _allocator) : Mat() {
  create(_w, _h, _elemsize, _allocator);
}
Mat::Mat(int _w, int _h, int _c, size_t _elemsize, Allocator* _allocator) : Mat() {
  create(_w, _h, _c, _elemsize, _allocator);
}
Mat::Mat(int _w, int _h, int _d, int _c, size_t _elemsize, Allocator* _allocator) : Mat() {
  create(_w, _h, _d, _c, _elemsize, _allocator);
}

// The constructors that take _data wrap the caller's memory: refcount stays null, so release never
// frees it and copies of the Mat don't extend its life.
Mat::Mat(int _w, void* _data, size_t _elemsize, Allocator* _allocator) : Mat() {
  data = _data;
  elemsize = _elemsize;
  elempack = 1;
  allocator = _allocator;
  dims = 1;
  w = _w;
  h = d = c = 1;
  cstep = w;
}
Mat::Mat(int _w, int _h, void* _data, size_t _elemsize, Allocator* _allocator) : Mat() {
  data = _data;
  elemsize = _elemsize;
  elempack = 1;
  allocator = _allocator;
  dims = 2;
  w = _w;
  h = _h;
  d = c = 1;
  cstep = size_t(w) * h;
}
Mat::Mat(int _w, int _h, int _c, void* _data, size_t _elemsize, Allocator* _allocator) : Mat() {
  data = _data;
  elemsize = _elemsize;
  elempack = 1;
  allocator = _allocator;
  dims = 3;
  w = _w;
  h = _h;
  d = 1;
  c = _c;
  // The caller's buffer must already have this channel padding: 3x3 floats take 36 bytes, rounded
  // to 48, so channel 1 is expected 12 elements in, not 9.
  cstep = alignSize(size_t(w) * h * elemsize, 16) / elemsize;
}
Mat::Mat(int _w, int _h, int _d, int _c, void* _data, size_t _elemsize, Allocator* _allocator)
    : Mat() {
  data = _data;
  elemsize = _elemsize;
  elempack = 1;
  allocator = _allocator;
  dims = 4;
  w = _w;
  h = _h;
  d = _d;
  c = _c;
  cstep = alignSize(size_t(w) * h * d * elemsize, 16) / elemsize;
}

Mat::Mat(const Mat& m)
    : data(m.data),
      refcount(m.refcount),
      elemsize(m.elemsize),
      elempack(m.elempack),
      allocator(m.allocator),
      dims(m.dims),
      w(m.w),
      h(m.h),
      d(m.d),
      c(m.c),
      cstep(m.cstep) {
  addref();
}

Mat::~Mat() { release(); }

Mat& Mat::operator=(const Mat& m) {
  if (this == &m) return *this;
  // Taken before release, so that when both Mats share one block the count can't reach zero in
  // between and free the data about to be adopted.
  if (m.refcount) atomicAdd(m.refcount, 1);
  release();
  data = m.data;
  refcount = m.refcount;
  elemsize = m.elemsize;
  elempack = m.elempack;
  allocator = m.allocator;
  dims = m.dims;
  w = m.w;
  h = m.h;
  d = m.d;
  c = m.c;
  cstep = m.cstep;
  return *this;
}

void Mat::addref() {
  if (refcount) atomicAdd(refcount, 1);
}

void Mat::release() {
  if (refcount && atomicAdd(refcount, -1) == 1) {
    // The block's start as allocated (data may point into it: a view of some channels).
    void* block;
    // Copied bytewise because the address sits right after a 4-byte count and may not be aligned
    // for a pointer.
    memcpy(&block, reinterpret_cast<unsigned char*>(refcount) + sizeof(int), sizeof(block));
    deallocate(block, allocator);
  }
  // Clearing the fields makes a second release harmless. The allocator member keeps its value.
  data = nullptr;
  refcount = nullptr;
  elemsize = 0;
  elempack = 0;
  dims = w = h = d = c = 0;
  cstep = 0;
}

bool Mat::empty() const { return data == nullptr || total() == 0; }

// Counts the padding between channels too, so it can exceed w * h * d * c.
size_t Mat::total() const { return cstep * c; }

int Mat::elembits() const { return elempack ? int(elemsize * 8) / elempack : 0; }

// Carries the dimensions alone, with null data, so empty() is true for the result.
Mat Mat::shape() const {
  if (dims == 1) return Mat(w, nullptr);
  if (dims == 2) return Mat(w, h, nullptr);
  if (dims == 3) return Mat(w, h, c, nullptr);
  if (dims == 4) return Mat(w, h, d, c, nullptr);
  return Mat();
}

void Mat::create(int _w, size_t _elemsize, Allocator* _allocator) {
  allocate_shape(1, _w, 1, 1, 1, _elemsize, _allocator);
}

void Mat::create(int _w, int _h, size_t _elemsize, Allocator* _allocator) {
  allocate_shape(2, _w, _h, 1, 1, _elemsize, _allocator);
}

void Mat::create(int _w, int _h, int _c, size_t _elemsize, Allocator* _allocator) {
  allocate_shape(3, _w, _h, 1, _c, _elemsize, _allocator);
}

void Mat::create(int _w, int _h, int _d, int _c, size_t _elemsize, Allocator* _allocator) {
  allocate_shape(4, _w, _h, _d, _c, _elemsize, _allocator);
}

// Contents are left unset, and on the reuse path the old elements remain. Failure throws
// std::bad_alloc.
void Mat::allocate_shape(int _dims, int _w, int _h, int _d, int _c, size_t _elemsize,
                         Allocator* _allocator) {
  // Reuse the block when the shape is unchanged and nobody else holds it.
  if (dims == _dims && w == _w && h == _h && d == _d && c == _c && elemsize == _elemsize &&
      allocator == _allocator && refcount && *refcount == 1)
    return;
  // Comes before the checks, so a rejected size leaves this Mat empty rather than holding its old
  // block.
  release();
  // No blob of a real network comes near 2 GB; a larger request comes from damaged shapes.
  const size_t limit = size_t(1) << 31;
  if (_w < 0 || _h < 0 || _d < 0 || _c < 0 || _elemsize == 0) throw std::bad_alloc();
  size_t plane = size_t(_w);
  for (int n : {_h, _d}) {
    // Dividing the limit instead of multiplying first keeps the product from wrapping around; a
    // zero dimension is let through and makes the plane zero.
    if (n && plane > limit / size_t(n)) throw std::bad_alloc();
    plane *= size_t(n);
  }
  const size_t step = _dims >= 3 ? alignSize(plane * _elemsize, 16) / _elemsize : plane;
  if (_c && step > limit / _elemsize / size_t(_c)) throw std::bad_alloc();
  const size_t bytes = alignSize(step * size_t(_c) * _elemsize, 4);
  elemsize = _elemsize;
  elempack = 1;
  allocator = _allocator;
  dims = _dims;
  w = _w;
  h = _h;
  d = _d;
  c = _c;
  cstep = step;
  // A shape with a zero dimension keeps its sizes but has null data and no count.
  if (bytes == 0) return;
  // The 16 extra bytes hold the 4-byte count and the block's address.
  void* p = allocate(bytes + sizeof(int) * 4, _allocator);
  if (!p) {
    release();
    throw std::bad_alloc();
  }
  data = p;
  // After the elements: the count, then the block's start (bytes is only 4-aligned).
  refcount = reinterpret_cast<int*>(static_cast<unsigned char*>(p) + bytes);
  *refcount = 1;
  memcpy(reinterpret_cast<unsigned char*>(refcount) + sizeof(int), &p, sizeof(p));
}

// The new block has elempack 1 whatever m has. An m with dims 0 matches no branch and leaves this
// Mat unchanged.
void Mat::create_like(const Mat& m, Allocator* _allocator) {
  if (m.dims == 1) create(m.w, m.elemsize, _allocator);
  if (m.dims == 2) create(m.w, m.h, m.elemsize, _allocator);
  if (m.dims == 3) create(m.w, m.h, m.c, m.elemsize, _allocator);
  if (m.dims == 4) create(m.w, m.h, m.d, m.c, m.elemsize, _allocator);
}

// Writes four-byte elements over the whole of total(), channel padding included.
void Mat::fill(float v) {
  if (!data) return;
  float* p = static_cast<float*>(data);
  const size_t n = total();
  for (size_t i = 0; i < n; i++) p[i] = v;
}

void Mat::fill(int v) {
  if (!data) return;
  int* p = static_cast<int*>(data);
  const size_t n = total();
  for (size_t i = 0; i < n; i++) p[i] = v;
}

Mat Mat::clone(Allocator* _allocator) const {
  if (empty()) return Mat();
  Mat m;
  if (dims == 1) m.create(w, elemsize, _allocator);
  if (dims == 2) m.create(w, h, elemsize, _allocator);
  if (dims == 3) m.create(w, h, c, elemsize, _allocator);
  if (dims == 4) m.create(w, h, d, c, elemsize, _allocator);
  if (m.empty()) return m;
  // Steps can differ although the shapes match: a channel of a 4-dimensional Mat with 3x3 slices
  // has cstep 9, its clone 12. Then only the real elements are copied, channel by channel.
  if (m.cstep == cstep) {
    memcpy(m.data, data, total() * elemsize);
  } else {
    const size_t plane = size_t(w) * h * d * elemsize;
    for (int q = 0; q < c; q++)
      memcpy(static_cast<unsigned char*>(m.data) + m.cstep * q * elemsize,
             static_cast<const unsigned char*>(data) + cstep * q * elemsize, plane);
  }
  return m;
}

void Mat::clone_from(const Mat& mat, Allocator* _allocator) { *this = mat.clone(_allocator); }

bool Mat::is_contiguous() const { return dims < 3 || c <= 1 || cstep == size_t(w) * h * d; }

Mat Mat::reshape(int _w, Allocator* _allocator) const {
  return reshape_to(1, _w, 1, 1, 1, _allocator);
}

Mat Mat::reshape(int _w, int _h, Allocator* _allocator) const {
  return reshape_to(2, _w, _h, 1, 1, _allocator);
}

Mat Mat::reshape(int _w, int _h, int _c, Allocator* _allocator) const {
  return reshape_to(3, _w, _h, 1, _c, _allocator);
}

Mat Mat::reshape(int _w, int _h, int _d, int _c, Allocator* _allocator) const {
  return reshape_to(4, _w, _h, _d, _c, _allocator);
}

// Yields an empty Mat when a size is negative or the element count would change. The result shares
// this Mat's block where the layout allows it, so writes show through both; otherwise it is a
// packed or padded copy from _allocator.
Mat Mat::reshape_to(int _dims, int _w, int _h, int _d, int _c, Allocator* _allocator) const {
  if (_w < 0 || _h < 0 || _d < 0 || _c < 0) return Mat();
  const size_t plane = size_t(_w) * _h * _d;
  if (plane * _c != size_t(w) * h * d * c) return Mat();
  const size_t newstep = _dims >= 3 ? alignSize(plane * elemsize, 16) / elemsize : plane;
  const bool same_channels = dims >= 3 && _dims >= 3 && _c == c && plane == size_t(w) * h * d;
  Mat m;
  // Sharing works if the channels stay as they are, or if neither layout has gaps: 4x4x2 floats
  // become 32 in place, while 3x3x2, with cstep 12, must be copied to become 18.
  if (same_channels || (is_contiguous() && (newstep == plane || _c == 1))) {
    // Same bytes, new shape.
    m = *this;
    m.cstep = same_channels ? cstep : newstep;
    // A single channel needs no padding, and the source may not have it: nine floats reshaped to
    // 3x3x1 would get step 12, and total() would run past the data.
    if (!same_channels && _c == 1) m.cstep = plane;
  } else {
    m.allocate_shape(_dims, _w, _h, _d, _c, elemsize, _allocator);
    // Null here means there are no elements, which also keeps the divisions below from having a
    // zero divisor.
    if (!m.data) return m;
    // Copy element runs in logical order across both channel layouts.
    const size_t srcplane = size_t(w) * h * d;
    const unsigned char* src = static_cast<const unsigned char*>(data);
    unsigned char* dst = static_cast<unsigned char*>(m.data);
    const size_t total = plane * _c;
    size_t i = 0;
    while (i < total) {
      const size_t sq = i / srcplane, so = i % srcplane;
      const size_t dq = i / plane, dof = i % plane;
      // Each run stops at the nearer channel end, source or destination. From 3x3x2 to 18, the
      // first run copies 9 elements, the second reads from offset 12 and writes at 9.
      const size_t n = std::min(srcplane - so, plane - dof);
      memcpy(dst + (dq * m.cstep + dof) * elemsize, src + (sq * cstep + so) * elemsize,
             n * elemsize);
      i += n;
    }
    return m;
  }
  m.dims = _dims;
  m.w = _w;
  m.h = _h;
  m.d = _d;
  m.c = _c;
  return m;
}

// A channel of a 4-dimensional Mat comes back with three dimensions, its depth slices taking the
// place of channels; otherwise the view has one or two.
Mat Mat::channel(int _c) {
  unsigned char* p = static_cast<unsigned char*>(data) + cstep * _c * elemsize;
  if (dims == 4) {
    Mat m(w, h, d, p, elemsize, allocator);
    m.cstep = size_t(w) * h;  // depth slices of one channel are unpadded
    return m;
  }
  if (dims == 1) return Mat(w, p, elemsize, allocator);
  return Mat(w, h, p, elemsize, allocator);
}

const Mat Mat::channel(int _c) const { return const_cast<Mat*>(this)->channel(_c); }

// Counts slices from data without cstep, so on a 4-dimensional Mat it reaches channel 0; for
// another channel, call it on the result of channel().
Mat Mat::depth(int z) {
  Mat m(w, h, static_cast<unsigned char*>(data) + size_t(w) * h * z * elemsize, elemsize,
        allocator);
  return m;
}

const Mat Mat::depth(int z) const { return const_cast<Mat*>(this)->depth(z); }

float* Mat::row(int y) {
  return reinterpret_cast<float*>(static_cast<unsigned char*>(data) + size_t(w) * y * elemsize);
}

const float* Mat::row(int y) const {
  return reinterpret_cast<const float*>(static_cast<const unsigned char*>(data) +
                                        size_t(w) * y * elemsize);
}

Mat Mat::channel_range(int _c, int channels) {
  Mat m = *this;
  // Drops the reference the copy just took, which can't free the block as this Mat still holds its
  // own. What remains is a view without a count, and the fields release cleared are set again
  // below.
  m.release();
  m.data = static_cast<unsigned char*>(data) + cstep * _c * elemsize;
  m.elemsize = elemsize;
  m.elempack = elempack;
  m.allocator = allocator;
  m.dims = dims;
  m.w = w;
  m.h = h;
  m.d = d;
  m.c = channels;
  // Keeps the source's step, so the view's channels line up with the padded originals.
  m.cstep = cstep;
  return m;
}

const Mat Mat::channel_range(int _c, int channels) const {
  return const_cast<Mat*>(this)->channel_range(_c, channels);
}

Mat Mat::row_range(int y, int rows) {
  Mat m(w, rows, static_cast<unsigned char*>(data) + size_t(w) * y * elemsize, elemsize, allocator);
  return m;
}

const Mat Mat::row_range(int y, int rows) const {
  return const_cast<Mat*>(this)->row_range(y, rows);
}

Mat Mat::range(int x, int n) {
  Mat m(n, static_cast<unsigned char*>(data) + size_t(x) * elemsize, elemsize, allocator);
  return m;
}

const Mat Mat::range(int x, int n) const { return const_cast<Mat*>(this)->range(x, n); }

// Works in place on 4-byte floats and leaves other element sizes untouched. Each array given needs
// c entries and either may be null. The norm is a factor, not a divisor: 255 with mean 127.5 and
// norm 1/127.5 becomes 1.
void Mat::substract_mean_normalize(const float* mean_vals, const float* norm_vals) {
  if (!data || elemsize != 4) return;
  const size_t size = size_t(w) * h * d;
  for (int q = 0; q < c; q++) {
    float* p = static_cast<float*>(data) + cstep * q;
    const float mean = mean_vals ? mean_vals[q] : 0.f;
    const float norm = norm_vals ? norm_vals[q] : 1.f;
    if (mean_vals && norm_vals) {
      for (size_t i = 0; i < size; i++) p[i] = (p[i] - mean) * norm;
    } else if (mean_vals) {
      for (size_t i = 0; i < size; i++) p[i] = p[i] - mean;
    } else if (norm_vals) {
      for (size_t i = 0; i < size; i++) p[i] = p[i] * norm;
    }
  }
}

float float16_to_float32(unsigned short value) {
  const unsigned int sign = (value & 0x8000u) << 16;
  unsigned int exponent = (value >> 10) & 0x1f;
  unsigned int mantissa = value & 0x3ff;
  unsigned int bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // Subnormal half: normalise into a float exponent.
      exponent = 127 - 15 + 1;
      while (!(mantissa & 0x400)) {
        mantissa <<= 1;
        exponent--;
      }
      mantissa &= 0x3ff;
      bits = sign | (exponent << 23) | (mantissa << 13);
    }
  } else if (exponent == 0x1f) {
    // Infinity has a zero mantissa and stays infinity; a NaN keeps its mantissa bits.
    bits = sign | 0x7f800000u | (mantissa << 13);
  } else {
    // Swaps the bias of 15 for 127: 0x3c00 has exponent 15, which becomes 127, giving 1.0.
    bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

unsigned short float32_to_float16(float value) {
  unsigned int bits;
  memcpy(&bits, &value, 4);
  const unsigned short sign = (bits >> 16) & 0x8000;
  const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
  unsigned int mantissa = bits & 0x7fffff;
  // Infinity is kept, and a NaN of any payload becomes one with just the top mantissa bit set.
  if (((bits >> 23) & 0xff) == 0xff) return sign | 0x7c00 | (mantissa ? 0x200 : 0);
  // Magnitudes from 65536 up have no finite half and become infinity.
  if (exponent >= 0x1f) return sign | 0x7c00;
  if (exponent <= 0) {
    // Below 2^-25 even rounding up can't reach the smallest subnormal, 2^-24, so only the sign is
    // left.
    if (exponent < -10) return sign;
    // A subnormal half has no implicit leading one, so it is made explicit before the shift.
    mantissa |= 0x800000;
    const int shift = 14 - exponent;
    unsigned int half = mantissa >> shift;
    // The last bit shifted out decides the rounding. A carry out of 0x3ff gives 0x400, which is
    // correctly the smallest normal half.
    if ((mantissa >> (shift - 1)) & 1) half++;
    return sign | half;
  }
  unsigned int half = (unsigned(exponent) << 10) | (mantissa >> 13);
  // The carry may run into the exponent, as it should: 65520 gives 0x7bff, then 0x7c00, infinity.
  if (mantissa & 0x1000) half++;  // round half up on the dropped bits
  return sign | half;
}

}  // namespace ncnn
