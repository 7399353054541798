#pragma once
// The key=value parameters of one layer line of a .param file.
#include <ncnn/mat.h>

namespace ncnn {

class ParamDict {
 public:
  static const int kMaxParams = 32;

  ParamDict();

  int type(int id) const;  // 0 unset, 1 int, 2 float, 4 int array, 6 float array
  int get(int id, int def) const;
  float get(int id, float def) const;
  Mat get(int id, const Mat& def) const;

  void set(int id, int i);
  void set(int id, float f);
  void set(int id, const Mat& v);

  void clear();

  // True once get(id, int) met a float no int can hold (1e34, a NaN): it returned the default
  // then, and the file's parameters must be refused.
  bool int_out_of_range() const { return int_out_of_range_; }

 private:
  struct Entry {
    int type;
    union {
      int i;
      float f;
    };
    Mat v;
  };
  Entry params_[kMaxParams];
  mutable bool int_out_of_range_ = false;
};

}  // namespace ncnn
