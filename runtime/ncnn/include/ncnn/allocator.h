#pragma once
// Aligned memory for Mat data; an Allocator lets a caller pool it.
#include <cstddef>
#include <vector>

namespace ncnn {

// 64-byte aligned blocks, so vector loads never straddle a cache line at a row start.
void* fastMalloc(size_t size);
void fastFree(void* ptr);

// fastMalloc keeps large freed blocks for the next forward's blobs (up to 128 MB). This gives
// the idle ones back to the system (each is a mapping of its own), keeping at most
// keep_bytes of idle blocks (the smaller ones); returns the bytes given back. Blocks in use
// are untouched. A caller that runs its networks now and then (once a picture) calls it after
// each run; the next run pays for fresh pages. The usable size of each block given back is
// appended to *released_sizes when given.
size_t release_idle_blocks(size_t keep_bytes = 0, std::vector<size_t>* released_sizes = nullptr);
// The other half for such a caller: blocks of these usable sizes (as release_idle_blocks
// reported them) straight from the system, never idle ones, their pages not yet touched (null
// where there was no memory). Handed to fastFree they become idle blocks: their fresh pages can
// be paid for ahead of the next run, on another thread, by writing them before that.
std::vector<void*> fresh_blocks(const std::vector<size_t>& sizes);
// Blocks of 64 KB and more (those kept for reuse) are mapped from the system on their own,
// outside the C library's heap (and its statistics): the bytes of those mapped now, in use or
// idle.
size_t mapped_block_bytes();
// The bytes of the idle blocks kept now.
size_t idle_block_bytes();

class Allocator {
 public:
  virtual ~Allocator();
  virtual void* fastMalloc(size_t size) = 0;
  virtual void fastFree(void* ptr) = 0;
};

}  // namespace ncnn
