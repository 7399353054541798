// Clip: clamp(x, min, max).
#include <cfloat>

#include "elementwise.h"

namespace ncnn {

class Clip : public ElementwiseLayer<Clip> {
 public:
  int load_param(const ParamDict& pd) override {
    // A bound absent from the file becomes the largest finite float of its sign, which leaves
    // finite values as they are.
    min_ = pd.get(0, -FLT_MAX);
    max_ = pd.get(1, FLT_MAX);
    return 0;
  }
  void rows(float* p, size_t n) const { clip_rows(p, n, min_, max_); }

 private:
  float min_ = -FLT_MAX, max_ = FLT_MAX;
};

DEFINE_LAYER_CREATOR(Clip)

}  // namespace ncnn
