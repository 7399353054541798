#pragma once
// Byte sources the loaders read from.
#include <cstddef>
#include <cstdio>

namespace ncnn {

class DataReader {
 public:
  virtual ~DataReader();
  // Returns the number of bytes read; fewer than size means the source ended.
  virtual size_t read(void* buf, size_t size) const;
};

class DataReaderFromStdio : public DataReader {
 public:
  explicit DataReaderFromStdio(FILE* fp);
  size_t read(void* buf, size_t size) const override;

 private:
  FILE* fp_;
};

class DataReaderFromMemory : public DataReader {
 public:
  // Advances mem as it reads; the caller keeps the bytes alive.
  explicit DataReaderFromMemory(const unsigned char*& mem, size_t size = size_t(-1));
  size_t read(void* buf, size_t size) const override;

 private:
  const unsigned char*& mem_;
  mutable size_t left_;
};

}  // namespace ncnn
