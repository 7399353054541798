#pragma once
// Aligned memory for Mat data; an Allocator lets a caller pool it.
#include <cstddef>

namespace ncnn {

// 64-byte aligned blocks, so vector loads never straddle a cache line at a row start.
void* fastMalloc(size_t size);
void fastFree(void* ptr);

class Allocator {
 public:
  virtual ~Allocator();
  virtual void* fastMalloc(size_t size) = 0;
  virtual void fastFree(void* ptr) = 0;
};

}  // namespace ncnn
