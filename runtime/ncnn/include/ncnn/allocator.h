#pragma once
// Aligned memory for Mat data; an Allocator lets a caller pool it.
#include <cstddef>

namespace ncnn {

// 64-byte aligned blocks, so vector loads never straddle a cache line at a row start.
void* fastMalloc(size_t size);
void fastFree(void* ptr);

// fastMalloc keeps large freed blocks for the next forward's blobs (up to 128 MB). This gives
// the idle ones back to the system, and the C library's free pages with them, keeping at most
// keep_bytes of idle blocks (the smaller ones); returns the bytes given back. Blocks in use
// are untouched. A caller that runs its networks now and then (once a picture) calls it after
// each run; the next run pays for fresh pages.
size_t release_idle_blocks(size_t keep_bytes = 0);
// The bytes of the idle blocks kept now.
size_t idle_block_bytes();

class Allocator {
 public:
  virtual ~Allocator();
  virtual void* fastMalloc(size_t size) = 0;
  virtual void fastFree(void* ptr) = 0;
};

}  // namespace ncnn
