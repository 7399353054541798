/*
 * Declares the tensor that carries blobs, weights and pictures through the network code. A picture
 * typically enters through from_pixels or from_pixels_resize, is scaled in place by
 * substract_mean_normalize, and can go back out through to_pixels. Rows within a channel follow
 * each other without gaps, but channels may be padded at the end, so code that crosses channels
 * has to step by cstep or go through channel(). The shape fields are public and the element
 * accessors check neither type nor index, so callers test empty(), elemsize and the extents first.
 */
#pragma once
// Reference-counted tensor of up to four dimensions (w, h, d, c). Channels start on 16-byte
// boundaries: cstep is the element distance between two channels.
#include <cstddef>

namespace ncnn {

class Allocator;

class Mat {
 public:
  Mat();
  Mat(int w, size_t elemsize = 4u, Allocator* allocator = nullptr);
  // An int literal in third place is taken as a channel count: Mat(8, 4, 4) is an 8 x 4 x 4
  // tensor. To give an element size here, pass a real size_t, as in Mat(8, 4, size_t(4)). The
  // create() overloads behave alike.
  Mat(int w, int h, size_t elemsize = 4u, Allocator* allocator = nullptr);
  Mat(int w, int h, int c, size_t elemsize = 4u, Allocator* allocator = nullptr);
  Mat(int w, int h, int d, int c, size_t elemsize = 4u, Allocator* allocator = nullptr);
  // External data, not owned.
  Mat(int w, void* data, size_t elemsize = 4u, Allocator* allocator = nullptr);
  Mat(int w, int h, void* data, size_t elemsize = 4u, Allocator* allocator = nullptr);
  Mat(int w, int h, int c, void* data, size_t elemsize = 4u, Allocator* allocator = nullptr);
  Mat(int w, int h, int d, int c, void* data, size_t elemsize = 4u, Allocator* allocator = nullptr);
  Mat(const Mat& m);
  ~Mat();
  Mat& operator=(const Mat& m);

  // The argument's type picks the overload: fill(1.f) takes this one and fill(1) the int one,
  // while fill(1.0) is ambiguous and does not compile.
  void fill(float v);
  void fill(int v);
  Mat clone(Allocator* allocator = nullptr) const;
  void clone_from(const Mat& mat, Allocator* allocator = nullptr);

  // Same data viewed with another shape; copies only when channel padding is in the way.
  Mat reshape(int w, Allocator* allocator = nullptr) const;
  Mat reshape(int w, int h, Allocator* allocator = nullptr) const;
  Mat reshape(int w, int h, int c, Allocator* allocator = nullptr) const;
  Mat reshape(int w, int h, int d, int c, Allocator* allocator = nullptr) const;

  void create(int w, size_t elemsize = 4u, Allocator* allocator = nullptr);
  void create(int w, int h, size_t elemsize = 4u, Allocator* allocator = nullptr);
  void create(int w, int h, int c, size_t elemsize = 4u, Allocator* allocator = nullptr);
  void create(int w, int h, int d, int c, size_t elemsize = 4u, Allocator* allocator = nullptr);
  void create_like(const Mat& m, Allocator* allocator = nullptr);

  void addref();
  void release();

  // Worth testing after a load or an extract: ModelBin, for one, reports missing or malformed data
  // by returning an empty Mat.
  bool empty() const;
  size_t total() const;
  int elembits() const;

  Mat shape() const;

  // Channel views share this Mat's data.
  Mat channel(int c);
  // The const result blocks writing through it directly, but copying it into a plain Mat drops
  // that protection while the data stays shared.
  const Mat channel(int c) const;
  Mat depth(int z);
  const Mat depth(int z) const;
  float* row(int y);
  const float* row(int y) const;
  template <typename T>
  T* row(int y) {
    // The offset uses elemsize, not sizeof(T), so it finds the row start whatever T is: w = 100,
    // elemsize 4 and y = 3 give 1200 bytes. It knows nothing of cstep, so take channel(c) first
    // for rows of a later channel. Widening w to size_t before multiplying keeps large tensors
    // from overflowing int.
    return reinterpret_cast<T*>(static_cast<unsigned char*>(data) + size_t(w) * y * elemsize);
  }
  template <typename T>
  const T* row(int y) const {
    return reinterpret_cast<const T*>(static_cast<const unsigned char*>(data) +
                                      size_t(w) * y * elemsize);
  }
  Mat channel_range(int c, int channels);
  const Mat channel_range(int c, int channels) const;
  Mat row_range(int y, int rows);
  const Mat row_range(int y, int rows) const;
  Mat range(int x, int n);
  const Mat range(int x, int n) const;

  // Lets a Mat or a channel view be assigned straight to a pointer, as in float* p = m.channel(0).
  // T is not checked against elemsize.
  template <typename T>
  operator T*() {
    return static_cast<T*>(data);
  }
  template <typename T>
  operator const T*() const {
    return static_cast<const T*>(data);
  }
  // Treats the data as floats whatever elemsize says, and counts from the start of data, padding
  // between channels included.
  float& operator[](size_t i) { return static_cast<float*>(data)[i]; }
  const float& operator[](size_t i) const { return static_cast<const float*>(data)[i]; }

  // A conversion packs two formats into one int: the source in the low 16 bits, the target in the
  // high 16. PIXEL_RGB2BGR is 1 | (2 << 16) = 131073.
  enum PixelType {
    PIXEL_CONVERT_SHIFT = 16,
    PIXEL_FORMAT_MASK = 0x0000ffff,
    PIXEL_CONVERT_MASK = 0xffff0000,

    // Formats start at 1, so a zero upper half can only mean that no conversion is asked for.
    PIXEL_RGB = 1,
    PIXEL_BGR = 2,
    PIXEL_GRAY = 3,
    PIXEL_RGBA = 4,
    PIXEL_BGRA = 5,

    PIXEL_RGB2BGR = PIXEL_RGB | (PIXEL_BGR << PIXEL_CONVERT_SHIFT),
    PIXEL_RGB2GRAY = PIXEL_RGB | (PIXEL_GRAY << PIXEL_CONVERT_SHIFT),
    PIXEL_RGB2RGBA = PIXEL_RGB | (PIXEL_RGBA << PIXEL_CONVERT_SHIFT),
    PIXEL_RGB2BGRA = PIXEL_RGB | (PIXEL_BGRA << PIXEL_CONVERT_SHIFT),

    PIXEL_BGR2RGB = PIXEL_BGR | (PIXEL_RGB << PIXEL_CONVERT_SHIFT),
    PIXEL_BGR2GRAY = PIXEL_BGR | (PIXEL_GRAY << PIXEL_CONVERT_SHIFT),
    PIXEL_BGR2RGBA = PIXEL_BGR | (PIXEL_RGBA << PIXEL_CONVERT_SHIFT),
    PIXEL_BGR2BGRA = PIXEL_BGR | (PIXEL_BGRA << PIXEL_CONVERT_SHIFT),

    PIXEL_GRAY2RGB = PIXEL_GRAY | (PIXEL_RGB << PIXEL_CONVERT_SHIFT),
    PIXEL_GRAY2BGR = PIXEL_GRAY | (PIXEL_BGR << PIXEL_CONVERT_SHIFT),
    PIXEL_GRAY2RGBA = PIXEL_GRAY | (PIXEL_RGBA << PIXEL_CONVERT_SHIFT),
    PIXEL_GRAY2BGRA = PIXEL_GRAY | (PIXEL_BGRA << PIXEL_CONVERT_SHIFT),

    PIXEL_RGBA2RGB = PIXEL_RGBA | (PIXEL_RGB << PIXEL_CONVERT_SHIFT),
    PIXEL_RGBA2BGR = PIXEL_RGBA | (PIXEL_BGR << PIXEL_CONVERT_SHIFT),
    PIXEL_RGBA2GRAY = PIXEL_RGBA | (PIXEL_GRAY << PIXEL_CONVERT_SHIFT),
    PIXEL_RGBA2BGRA = PIXEL_RGBA | (PIXEL_BGRA << PIXEL_CONVERT_SHIFT),

    PIXEL_BGRA2RGB = PIXEL_BGRA | (PIXEL_RGB << PIXEL_CONVERT_SHIFT),
    PIXEL_BGRA2BGR = PIXEL_BGRA | (PIXEL_BGR << PIXEL_CONVERT_SHIFT),
    PIXEL_BGRA2GRAY = PIXEL_BGRA | (PIXEL_GRAY << PIXEL_CONVERT_SHIFT),
    PIXEL_BGRA2RGBA = PIXEL_BGRA | (PIXEL_RGBA << PIXEL_CONVERT_SHIFT),
  };

  // Interleaved 8-bit pixels to planar float channels (values 0..255, not normalised).
  static Mat from_pixels(const unsigned char* pixels, int type, int w, int h,
                         Allocator* allocator = nullptr);
  // stride is the distance in bytes between row starts, for rows with padding: 10 RGB pixels take
  // 30 bytes, but 32 if rows are aligned to 4.
  static Mat from_pixels(const unsigned char* pixels, int type, int w, int h, int stride,
                         Allocator* allocator = nullptr);
  // The same after a bilinear resize to target_width x target_height.
  static Mat from_pixels_resize(const unsigned char* pixels, int type, int w, int h,
                                int target_width, int target_height,
                                Allocator* allocator = nullptr);
  // stride comes before the target size, so adding it to a call shifts both target arguments.
  static Mat from_pixels_resize(const unsigned char* pixels, int type, int w, int h, int stride,
                                int target_width, int target_height,
                                Allocator* allocator = nullptr);
  // Planar float channels back to interleaved 8-bit pixels (rounded, clamped).
  void to_pixels(unsigned char* pixels, int type) const;
  void to_pixels(unsigned char* pixels, int type, int stride) const;

  // Per channel: v = (v - mean) * norm. Either array may be null.
  void substract_mean_normalize(const float* mean_vals, const float* norm_vals);

  // True when the elements lie in one run (no channel padding between them).
  bool is_contiguous() const;

  void* data;
  // A pointer, so that all Mats sharing the data can share one count.
  int* refcount;
  size_t elemsize;
  // Scalars packed into one element; elemsize covers them together, so four packed floats make an
  // elemsize of 16.
  int elempack;
  Allocator* allocator;
  // Needed beside the extents, which alone cannot tell a vector of 8 from an 8 x 1 matrix.
  int dims;
  int w;
  int h;
  int d;
  int c;
  // Counted in elements, not bytes. A 5 x 5 float channel fills 100 bytes, rounded up to 112 for
  // the 16-byte boundary, so cstep is 28 and the second channel starts at element 28, not 25.
  size_t cstep;

 private:
  void allocate_shape(int dims, int w, int h, int d, int c, size_t elemsize, Allocator* allocator);
  Mat reshape_to(int dims, int w, int h, int d, int c, Allocator* allocator) const;
};

// Half-precision conversion used by the weight reader.
float float16_to_float32(unsigned short value);
// Narrowing loses precision: a half has 11 significant bits, so 2049 has no exact counterpart.
unsigned short float32_to_float16(float value);

}  // namespace ncnn
