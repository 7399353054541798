// MemoryData: a constant tensor stored in the weights file.
#include "common.h"

namespace ncnn {

// Serves a tensor read at load time as its single output, ignoring any inputs. load_param takes
// the extents and load type, load_model reads that many elements as one flat blob and gives it its
// shape, and forward hands the same data_ out on each call.
class MemoryData : public Layer {
 public:
  MemoryData() { one_blob_only = false; }

  int load_param(const ParamDict& pd) override {
    w_ = pd.get(0, 0);
    h_ = pd.get(1, 0);
    d_ = pd.get(11, 0);
    c_ = pd.get(2, 0);
    load_type_ = pd.get(21, 1);
    // Only the width must be positive; a zero in another extent means that axis is absent and
    // counts as 1 in the products.
    if (w_ <= 0 || h_ < 0 || d_ < 0 || c_ < 0) return -1;
    if (size_t(w_) * std::max(h_, 1) * std::max(d_, 1) * std::max(c_, 1) > (size_t(1) << 30))
      return -1;
    return load_type_ == 0 || load_type_ == 1 ? 0 : -1;
  }

  int load_model(const ModelBin& mb) override {
    const int n = w_ * std::max(h_, 1) * std::max(d_, 1) * std::max(c_, 1);
    Mat flat = mb.load(n, load_type_);
    if (flat.empty() || flat.elemsize != 4) return -100;
    if (d_ > 0)
      data_ = flat.reshape(w_, h_, d_, c_);
    else if (c_ > 0)
      data_ = flat.reshape(w_, h_, c_);
    else if (h_ > 0)
      data_ = flat.reshape(w_, h_);
    else
      data_ = flat;
    return data_.empty() ? -100 : 0;
  }

  int forward(const std::vector<Mat>&, std::vector<Mat>& tops, const Option&) const override {
    if (tops.size() != 1) return -1;
    tops[0] = data_;
    return 0;
  }

 private:
  int w_ = 0, h_ = 0, d_ = 0, c_ = 0, load_type_ = 1;
  Mat data_;
};

DEFINE_LAYER_CREATOR(MemoryData)

}  // namespace ncnn
