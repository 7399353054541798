#pragma once
// Source of a layer's weight blobs: the .bin file as the converters write it, or Mats in memory.
#include <ncnn/mat.h>

namespace ncnn {

class DataReader;

class ModelBin {
 public:
  virtual ~ModelBin();
  // type 0: a tagged blob (float32, float16, int8 or a 256-entry quantization table);
  // type 1: raw float32. An empty Mat means the data is missing or malformed.
  virtual Mat load(int w, int type) const = 0;
  virtual Mat load(int w, int h, int type) const;
  virtual Mat load(int w, int h, int c, int type) const;
};

class ModelBinFromDataReader : public ModelBin {
 public:
  explicit ModelBinFromDataReader(const DataReader& dr);
  Mat load(int w, int type) const override;

 private:
  const DataReader& dr_;
};

class ModelBinFromMatArray : public ModelBin {
 public:
  // Hands out weights[0], weights[1], ... in order.
  explicit ModelBinFromMatArray(const Mat* weights);
  Mat load(int w, int type) const override;

 private:
  mutable const Mat* weights_;
};

}  // namespace ncnn
