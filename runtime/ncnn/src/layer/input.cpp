// Input: marks a network input; the extractor supplies its data.
#include "common.h"

namespace ncnn {

class Input : public Layer {
 public:
  Input() {
    one_blob_only = true;
    support_inplace = true;
  }
  int load_param(const ParamDict& pd) override {
    // Declared shape; only for the blob's shape listing.
    return pd.get(0, 0) < 0 || pd.get(1, 0) < 0 || pd.get(2, 0) < 0 ? -1 : 0;
  }
  int forward_inplace(Mat&, const Option&) const override { return 0; }
};

DEFINE_LAYER_CREATOR(Input)

}  // namespace ncnn
