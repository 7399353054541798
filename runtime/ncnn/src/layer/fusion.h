#pragma once
// Layers that can apply the activation of the layer after them while each piece of their
// output is still in cache, instead of that layer making another pass over memory. The
// extractor uses it where the output feeds nothing else and is not itself asked for.
#include <vector>

#include <ncnn/layer.h>

namespace ncnn {

class ActivationFusion {
 public:
  virtual ~ActivationFusion() = default;
  // Whether forward_fused can apply this activation (see Activation) on top of the layer's own.
  virtual bool can_fuse(int activation_type) const = 0;
  // forward(), then the activation.
  virtual int forward_fused(const Mat& bottom, Mat& top, int activation_type,
                            const Option& opt) const = 0;
};

// A Concat whose parts the layer after it can read in place of the joined blob, when the
// parts are whole channels: a shuffle then copies each channel once instead of twice.
class ChannelJoin {
 public:
  virtual ~ChannelJoin() = default;
  // Whether forward() would join these bottoms along their channels (3-D, same planes).
  virtual bool joins_channels(const std::vector<Mat>& bottoms) const = 0;
};

class PartsConsumer {
 public:
  virtual ~PartsConsumer() = default;
  // forward() on the channels of parts taken one after the other, as one blob.
  virtual int forward_parts(const std::vector<Mat>& parts, Mat& top, const Option& opt) const = 0;
};

}  // namespace ncnn
