#include <cstdlib>

#include <ncnn/allocator.h>

namespace ncnn {

void* fastMalloc(size_t size) {
  void* p = nullptr;
  // Over-allocate a little so vector kernels may read a few floats past the last element.
  if (posix_memalign(&p, 64, size + 64) != 0) return nullptr;
  return p;
}

void fastFree(void* ptr) { free(ptr); }

Allocator::~Allocator() = default;

}  // namespace ncnn
