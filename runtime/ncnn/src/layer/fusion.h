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

namespace ncnn {

// Where a max pooling at stride 2 puts its windows over a w x h input: kw x kh of them from
// (2 * ox - pl, 2 * oy - pt), cells outside the input left out.
struct StrideTwoMaxWindows {
  int kw, kh, pl, pt, outw, outh;
};

// A pooling that a 3x3 stride-2 convolution before it can apply to its output rows while they
// are still in cache, so the convolution's output is never written out and read back.
class StrideTwoMaxPooling {
 public:
  virtual ~StrideTwoMaxPooling() = default;
  // Whether the parameters are those of a max pooling at stride 2 with windows of at most 3x3.
  virtual bool pools_stride_two_max() const = 0;
  // Whether forward() on a w x h x c blob is such a pooling, and its windows there.
  virtual bool stride_two_max(int w, int h, int c, StrideTwoMaxWindows* windows) const = 0;
};

}  // namespace ncnn
