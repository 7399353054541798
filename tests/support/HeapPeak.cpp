#include "HeapPeak.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELMAR_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PELMAR_HEAP_HOOKS 1
#endif
#endif

#ifdef PELMAR_HEAP_HOOKS
// The sanitizers' allocator interface (not every compiler ships its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_get_ownership(const volatile void* p);
}
#endif

namespace pelmar::test {
namespace {

#ifdef PELMAR_HEAP_HOOKS
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void onMalloc(const volatile void*, size_t size) {
  const long long now =
      g_live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void onFree(const volatile void* p) {
  // Called before the block is released, so its size can still be asked.
  if (p != nullptr && __sanitizer_get_ownership(p))
    g_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}

void installHooks() {
  static std::once_flag once;
  std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); });
}
#else
// kB of a line "name:  123 kB" of /proc/self/status; -1 when absent.
long long statusKb(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size()));
  }
  return -1;
}
#endif

}  // namespace

HeapPeak::HeapPeak() {
#ifdef PELMAR_HEAP_HOOKS
  installHooks();
  start_ = g_live.load();
  g_peak.store(start_);
#else
  // "5" resets the resident peak to the present resident size.
  std::ofstream("/proc/self/clear_refs") << "5";
  start_ = statusKb("VmRSS") * 1024;
#endif
}

long long HeapPeak::peakBytes() const {
#ifdef PELMAR_HEAP_HOOKS
  return std::max(0LL, g_peak.load() - start_);
#else
  const long long peak = statusKb("VmHWM");
  return peak < 0 || start_ < 0 ? -1 : std::max(0LL, peak * 1024 - start_);
#endif
}

const char* HeapPeak::method() {
#ifdef PELMAR_HEAP_HOOKS
  return "allocator hooks";
#else
  return "resident peak";
#endif
}

}  // namespace pelmar::test
