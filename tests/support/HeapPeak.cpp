#include "HeapPeak.h"

#include <algorithm>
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
// The sanitizer calls the hooks also from threads it has already finished with: a thread that
// detaches (as Qt's do) frees cached stacks and their thread-local blocks as it ends. The
// hooks must then not run the thread sanitizer's instrumentation, whose per-thread state is
// gone (it crashed the process at exit under load), so they are built without it; the counts
// are atomic all the same.
#if defined(__SANITIZE_THREAD__)
#define PELMAR_HOOK_NO_TSAN __attribute__((no_sanitize("thread")))
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELMAR_HOOK_NO_TSAN __attribute__((no_sanitize("thread")))
#endif
#endif
#ifndef PELMAR_HOOK_NO_TSAN
#define PELMAR_HOOK_NO_TSAN
#endif
long long g_live = 0;
long long g_peak = 0;

PELMAR_HOOK_NO_TSAN void onMalloc(const volatile void*, size_t size) {
  const long long now = __atomic_add_fetch(&g_live, static_cast<long long>(size), __ATOMIC_SEQ_CST);
  long long peak = __atomic_load_n(&g_peak, __ATOMIC_SEQ_CST);
  while (now > peak && !__atomic_compare_exchange_n(&g_peak, &peak, now, true, __ATOMIC_SEQ_CST,
                                                    __ATOMIC_SEQ_CST)) {
  }
}

PELMAR_HOOK_NO_TSAN void onFree(const volatile void* p) {
  // Called before the block is released, so its size can still be asked.
  if (p != nullptr && __sanitizer_get_ownership(p))
    __atomic_sub_fetch(&g_live, static_cast<long long>(__sanitizer_get_allocated_size(p)),
                       __ATOMIC_SEQ_CST);
}

PELMAR_HOOK_NO_TSAN long long liveBytes() { return __atomic_load_n(&g_live, __ATOMIC_SEQ_CST); }
PELMAR_HOOK_NO_TSAN long long peakSoFar() { return __atomic_load_n(&g_peak, __ATOMIC_SEQ_CST); }
PELMAR_HOOK_NO_TSAN void restartPeak(long long at) {
  __atomic_store_n(&g_peak, at, __ATOMIC_SEQ_CST);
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
  start_ = liveBytes();
  restartPeak(start_);
#else
  // "5" resets the resident peak to the present resident size.
  std::ofstream("/proc/self/clear_refs") << "5";
  start_ = statusKb("VmRSS") * 1024;
#endif
}

long long HeapPeak::peakBytes() const {
#ifdef PELMAR_HEAP_HOOKS
  return std::max(0LL, peakSoFar() - start_);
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
