/*
 * Builds tiny ncnn models on disk and moves tensor values in and out of ncnn::Mat. The weight
 * methods append to one shared byte buffer and return the same object, so the order of chained
 * calls is the order of blobs in the file and must match the order in which the layers load them.
 * The text and bytes are then written to a temporary folder, which must outlive any loading from
 * its paths.
 */
#include "NcnnTestNet.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pelmar::test {

namespace {

void append(std::vector<unsigned char>& b, const void* p, size_t n) {
  const unsigned char* c = static_cast<const unsigned char*>(p);
  b.insert(b.end(), c, c + n);
}

}  // namespace

Weights& Weights::u32(uint32_t v) {
  append(bytes, &v, 4);
  return *this;
}

Weights& Weights::raw(const std::vector<float>& v) {
  append(bytes, v.data(), v.size() * 4);
  return *this;
}

Weights& Weights::f32(const std::vector<float>& v) { return u32(0).raw(v); }

Weights& Weights::f16(const std::vector<float>& v) {
  u32(0x01306B47);
  for (float f : v) {
    const unsigned short h = ncnn::float32_to_float16(f);
    append(bytes, &h, 2);
  }
  // An odd count leaves half a word: 3 values take 6 bytes, and two zeros make 8.
  if (v.size() % 2) bytes.push_back(0), bytes.push_back(0);
  return *this;
}

// Expects at most 256 values, as the copy does not check; unused entries stay 0. Five indices are
// padded to 8 bytes.
Weights& Weights::table(const std::vector<float>& values, const std::vector<unsigned char>& index) {
  u32(0x00000001);  // any tag the other forms do not claim
  std::vector<float> t(256, 0.f);
  std::copy(values.begin(), values.end(), t.begin());
  raw(t);
  append(bytes, index.data(), index.size());
  while (bytes.size() % 4) bytes.push_back(0);
  return *this;
}

TempDir::TempDir() {
  // A writable array, since mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/pelmar-ncnn-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  return write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  const std::string p = path_ + "/" + name;
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return p;
}

std::string paramText(const std::vector<std::string>& layers) {
  // The blob count is fixed at 64 whatever the layers, so a network must stay within that many
  // blobs.
  std::string s = "7767517\n" + std::to_string(layers.size()) + " 64\n";
  for (const std::string& l : layers) s += l + "\n";
  return s;
}

ncnn::Mat makeMat(const std::vector<int>& shape, const std::vector<float>& values) {
  ncnn::Mat m;
  if (shape.size() == 1) m.create(shape[0]);
  if (shape.size() == 2) m.create(shape[0], shape[1]);
  if (shape.size() == 3) m.create(shape[0], shape[1], shape[2]);
  const size_t plane = size_t(m.w) * m.h;
  if (values.size() != plane * m.c) throw std::invalid_argument("makeMat: wrong value count");
  // Channels start cstep elements apart, which can exceed w * h, so each is copied separately.
  for (int q = 0; q < m.c; q++)
    memcpy(static_cast<float*>(m.data) + (m.dims == 3 ? m.cstep * q : 0), &values[plane * q],
           plane * 4);
  return m;
}

std::vector<int> shapeOf(const ncnn::Mat& m) {
  if (m.dims == 1) return {m.w};
  if (m.dims == 2) return {m.w, m.h};
  if (m.dims == 3) return {m.w, m.h, m.c};
  return {};
}

std::vector<float> valuesOf(const ncnn::Mat& m) {
  std::vector<float> v;
  // Counts depth too, so a 4-dimensional Mat is read whole, without the padding between channels.
  const size_t plane = size_t(m.w) * m.h * m.d;
  for (int q = 0; q < (m.dims >= 3 ? m.c : 1); q++) {
    const float* p = static_cast<const float*>(m.data) + (m.dims >= 3 ? m.cstep * q : 0);
    v.insert(v.end(), p, p + plane);
  }
  return v;
}

}  // namespace pelmar::test
