/*
 * Byte sources for loading, from a stdio file or from memory. Each read returns the count it
 * delivered, 0 in the base class.
 */
#include <ncnn/datareader.h>

#include <cstring>

namespace ncnn {

DataReader::~DataReader() = default;

size_t DataReader::read(void*, size_t) const { return 0; }

DataReaderFromStdio::DataReaderFromStdio(FILE* fp) : fp_(fp) {}

size_t DataReaderFromStdio::read(void* buf, size_t size) const {
  return fp_ ? fread(buf, 1, size, fp_) : 0;
}

DataReaderFromMemory::DataReaderFromMemory(const unsigned char*& mem, size_t size)
    : mem_(mem), left_(size) {}

size_t DataReaderFromMemory::read(void* buf, size_t size) const {
  // With 10 bytes left, a request for 16 copies 10 and the next copies none.
  const size_t n = size < left_ ? size : left_;
  memcpy(buf, mem_, n);
  mem_ += n;
  left_ -= n;
  return n;
}

}  // namespace ncnn
