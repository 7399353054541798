// Noop: passes its blobs through.
#include "common.h"

namespace ncnn {

// Leaves blobs untouched when run in place; otherwise assigns inputs to outputs by index, ignoring
// surplus inputs and failing if there are more outputs than inputs.
class Noop : public Layer {
 public:
  Noop() { support_inplace = true; }
  int forward_inplace(std::vector<Mat>&, const Option&) const override { return 0; }
  int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
              const Option&) const override {
    for (size_t i = 0; i < tops.size() && i < bottoms.size(); i++) tops[i] = bottoms[i];
    return tops.size() <= bottoms.size() ? 0 : -1;
  }
};

DEFINE_LAYER_CREATOR(Noop)

}  // namespace ncnn
