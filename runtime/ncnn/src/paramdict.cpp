#include <ncnn/paramdict.h>

namespace ncnn {

ParamDict::ParamDict() { clear(); }

void ParamDict::clear() {
  for (Entry& e : params_) {
    e.type = 0;
    e.i = 0;
    e.v = Mat();
  }
  int_out_of_range_ = false;
}

int ParamDict::type(int id) const { return id >= 0 && id < kMaxParams ? params_[id].type : 0; }

int ParamDict::get(int id, int def) const {
  if (type(id) == 1) return params_[id].i;
  if (type(id) == 2) {
    // Converting a float outside the int range is undefined; NaN fails both comparisons.
    const float f = params_[id].f;
    if (!(f >= -2147483648.f && f < 2147483648.f)) {
      int_out_of_range_ = true;
      return def;
    }
    return int(f);
  }
  return def;
}

float ParamDict::get(int id, float def) const {
  if (type(id) == 2) return params_[id].f;
  if (type(id) == 1) return float(params_[id].i);
  return def;
}

Mat ParamDict::get(int id, const Mat& def) const {
  return type(id) == 4 || type(id) == 6 ? params_[id].v : def;
}

void ParamDict::set(int id, int i) {
  if (id < 0 || id >= kMaxParams) return;
  params_[id].type = 1;
  params_[id].i = i;
}

void ParamDict::set(int id, float f) {
  if (id < 0 || id >= kMaxParams) return;
  params_[id].type = 2;
  params_[id].f = f;
}

void ParamDict::set(int id, const Mat& v) {
  if (id < 0 || id >= kMaxParams) return;
  // Arrays hold 4-byte elements written as int or float, each as the file spelled it;
  // the layer that reads the array knows which it expects.
  params_[id].type = 6;
  params_[id].v = v;
}

}  // namespace ncnn
