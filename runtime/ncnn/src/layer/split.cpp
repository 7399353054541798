// Split: every top shares the bottom's data.
#include "common.h"

namespace ncnn {

class Split : public Layer {
 public:
  int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
              const Option&) const override {
    if (bottoms.size() != 1) return -1;
    for (Mat& t : tops) t = bottoms[0];
    return 0;
  }
};

DEFINE_LAYER_CREATOR(Split)

}  // namespace ncnn
