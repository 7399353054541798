#pragma once
// The most heap a stretch of code held at once beyond what was held when the measurement began.
// Under a sanitizer every allocation and release in the process is counted through the
// sanitizer's allocator hooks (precise, all threads); without one the process's resident peak
// (VmHWM, reset when the measurement begins) stands in.
namespace pelmar::test {

class HeapPeak {
 public:
  HeapPeak();  // starts measuring
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;

  // Bytes held at most since construction beyond the bytes held then; -1 when nothing can
  // measure on this system.
  long long peakBytes() const;
  // "allocator hooks" or "resident peak".
  static const char* method();

 private:
  long long start_ = 0;
};

}  // namespace pelmar::test
