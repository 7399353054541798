#pragma once
// The reference-tensor folders under testdata/ncnn: which network each one runs, and readers
// for their raw float32 tensors.
#include <string>
#include <vector>

#include <ncnn/mat.h>

namespace pelmar::test {

struct NcnnFixture {
  const char* folder;  // under testdata/ncnn
  const char* param;   // relative to the shared folder
  const char* bin;
};

// scrfd_astronaut, parser_astronaut, landmark_simcc.
const std::vector<NcnnFixture>& ncnnFixtures();
const NcnnFixture& ncnnFixture(const std::string& folder);

struct BlobShape {
  std::string name;
  int dims = 0, w = 0, h = 0, c = 0;
};

// shapes.txt: "name dims=D w=W h=H c=C" per line.
std::vector<BlobShape> readShapes(const std::string& path);

// A raw channel-major float32 file as a Mat of the given shape (channel padding applied);
// empty when the file is missing or its size does not match.
ncnn::Mat readTensor(const std::string& path, const BlobShape& shape);

// Largest |a - b| over the logical elements; -1 when the shapes differ.
double maxAbsDiff(const ncnn::Mat& a, const ncnn::Mat& b);
double maxAbs(const ncnn::Mat& m);

}  // namespace pelmar::test
