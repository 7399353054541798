#pragma once
// Small hand-written networks for the runtime tests: .param text and .bin bytes written to a
// temporary folder and loaded from there, as an installation's files would be.
#include <cstdint>
#include <string>
#include <vector>

#include <ncnn/mat.h>
#include <ncnn/net.h>

namespace pelmar::test {

// Bytes of a .bin file under construction.
struct Weights {
  std::vector<unsigned char> bytes;
  Weights& raw(const std::vector<float>& v);        // type-1 blob (bias, scalars)
  Weights& f32(const std::vector<float>& v);        // tag 0, then float32
  Weights& f16(const std::vector<float>& v);        // float16 tag, then halves
  Weights& table(const std::vector<float>& values,  // 256-entry table, then indices
                 const std::vector<unsigned char>& index);
  Weights& u32(uint32_t v);
};

// A temporary folder removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::string& text) const;
  std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;

 private:
  std::string path_;
};

// "7767517", the counts, then the layer lines.
std::string paramText(const std::vector<std::string>& layers);

// Shape as written in tests: {w}, {w, h} or {w, h, c}; values in logical (c, h, w) order.
ncnn::Mat makeMat(const std::vector<int>& shape, const std::vector<float>& values);
std::vector<int> shapeOf(const ncnn::Mat& m);
std::vector<float> valuesOf(const ncnn::Mat& m);

}  // namespace pelmar::test
