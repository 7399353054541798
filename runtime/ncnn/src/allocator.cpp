#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#include <ncnn/allocator.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace ncnn {

namespace {

// Each block starts with a header that records its usable size, so freed blocks can be
// handed out again.
const size_t kHeader = 64;
// Over-allocate a little so vector kernels may read a few floats past the last element.
const size_t kSlack = 64;

// Large blocks are kept for reuse: a network run allocates and frees the same blob sizes
// every time, and handing them back to the system costs a page fault per page on the next
// run. Small ones are left to malloc. Idle blocks are poisoned for AddressSanitizer, so a
// use after free is still caught.
const size_t kPoolMin = 64 * 1024;
// Idle bytes kept at most: room for a 512 x 512 parser's blobs (the U-Net's come to more than
// 64 MB, and a smaller pool gave a fifth of its run to page faults).
const size_t kPoolCap = size_t(128) << 20;
const size_t kHuge = size_t(2) << 20;  // the system's huge page
const size_t kPage = 4096;

struct Pool {
  std::mutex mutex;
  std::multimap<size_t, void*> idle;  // usable size -> raw block
  size_t bytes = 0;
};

// Never destroyed: blobs may be released after static destruction has begun.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

size_t& blockSize(void* raw) { return *static_cast<size_t*>(raw); }

// Every block kept for reuse is mapped on its own, those of a megabyte and more at a huge page's
// boundary: given back, a block's pages go back to the system at once, and leave no hole in the
// C library's heap, which would have to be trimmed (holding its lock while it walks the heap:
// 1 to 2 ms after each picture's analysis).
std::atomic<size_t> gMapped{0};

void* mapBlock(size_t bytes) {
  const size_t span = bytes + kHuge;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (at + kHuge - 1) / kHuge * kHuge;
  const size_t head = start - at;
  const size_t tail = span - head - bytes;
  if (head) munmap(p, head);
  if (tail) munmap(reinterpret_cast<char*>(start) + bytes, tail);
  gMapped += bytes;
  return reinterpret_cast<void*>(start);
}

// Back to the system (or the C library) as it was made.
void dropBlock(void* raw) {
  const size_t size = blockSize(raw);
  if (size >= kPoolMin) {
    munmap(raw, kHeader + size + kSlack);
    gMapped -= kHeader + size + kSlack;
  } else {
    free(raw);
  }
}

// A block of its own from the system, header set.
void* freshBlock(size_t size) {
  void* raw = nullptr;
  if (size > SIZE_MAX - kHeader - kSlack - kHuge) return nullptr;
  // Those whose whole pages would come to a megabyte of usable size go with the larger ones,
  // so that a block made again of the usable size it was given back with is the same block.
  const size_t pages = (kHeader + size + kSlack + kPage - 1) / kPage * kPage;
  if (pages - kHeader - kSlack >= kHuge / 2) {
    // Blobs of a megabyte and more are read in many strided rows at once (one per channel):
    // backed by huge pages they need far fewer TLB entries.
    const size_t bytes = (kHeader + size + kSlack + kHuge - 1) / kHuge * kHuge;
    raw = mapBlock(bytes);
    if (!raw) return nullptr;
    madvise(raw, bytes, MADV_HUGEPAGE);
    size = bytes - kHeader - kSlack;  // all of it usable, and counted, when idle
  } else if (size >= kPoolMin) {
    const size_t bytes = (kHeader + size + kSlack + kPage - 1) / kPage * kPage;
    raw = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    gMapped += bytes;
    size = bytes - kHeader - kSlack;  // the whole pages usable, and counted, when idle
  } else if (posix_memalign(&raw, 64, kHeader + size + kSlack) != 0) {
    return nullptr;
  }
  blockSize(raw) = size;
  return raw;
}

}  // namespace

void* fastMalloc(size_t size) {
  if (size >= kPoolMin && size < kPoolCap) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    // The smallest idle block that fits, unless it would waste more than half of itself.
    auto it = p.idle.lower_bound(size);
    if (it != p.idle.end() && it->first / 2 <= size) {
      void* raw = it->second;
      p.bytes -= it->first;
      p.idle.erase(it);
      char* ptr = static_cast<char*>(raw) + kHeader;
      POOL_UNPOISON(ptr, blockSize(raw) + kSlack);
      return ptr;
    }
  }
  void* raw = freshBlock(size);
  return raw ? static_cast<char*>(raw) + kHeader : nullptr;
}

void fastFree(void* ptr) {
  if (!ptr) return;
  void* raw = static_cast<char*>(ptr) - kHeader;
  const size_t size = blockSize(raw);
  if (size >= kPoolMin && size < kPoolCap) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.bytes + size <= kPoolCap) {
      POOL_POISON(ptr, size + kSlack);
      p.idle.emplace(size, raw);
      p.bytes += size;
      return;
    }
  }
  dropBlock(raw);
}

size_t release_idle_blocks(size_t keep_bytes, std::vector<size_t>* released_sizes) {
  std::vector<void*> freed;
  size_t released = 0;
  {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    while (p.bytes > keep_bytes && !p.idle.empty()) {
      auto it = std::prev(p.idle.end());  // the largest
      p.bytes -= it->first;
      released += it->first;
      if (released_sizes) released_sizes->push_back(it->first);
      freed.push_back(it->second);
      p.idle.erase(it);
    }
  }
  for (void* raw : freed) {
    POOL_UNPOISON(static_cast<char*>(raw) + kHeader, blockSize(raw) + kSlack);
    dropBlock(raw);
  }
  return released;
}

std::vector<void*> fresh_blocks(const std::vector<size_t>& sizes) {
  std::vector<void*> blocks;
  blocks.reserve(sizes.size());
  for (const size_t size : sizes) {
    void* raw = freshBlock(size);
    blocks.push_back(raw ? static_cast<char*>(raw) + kHeader : nullptr);
  }
  return blocks;
}

size_t mapped_block_bytes() { return gMapped.load(); }

size_t idle_block_bytes() {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.bytes;
}

Allocator::~Allocator() = default;

}  // namespace ncnn
