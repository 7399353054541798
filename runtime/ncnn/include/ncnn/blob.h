#pragma once
// A named tensor of a network: which layer produces it, which consumes it, its declared shape.
#include <string>

#include <ncnn/mat.h>

namespace ncnn {

class Blob {
 public:
  Blob();

  std::string name;
  int producer;
  int consumer;
  // Declared in the .param file; a zero-sized Mat where the file declares none.
  Mat shape;
};

}  // namespace ncnn
