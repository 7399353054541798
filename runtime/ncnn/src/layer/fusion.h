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

// A layer that can compute any band of its output rows, every channel of them, by itself (a
// resize): with per-pixel layers after it, the extractor runs the chain band by band, each
// band's blobs staying in cache, instead of each layer passing over whole blobs in memory.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // The 3-D top forward() would make of bottom, or false when it would not go by rows.
  virtual bool row_shape(const Mat& bottom, int* w, int* h, int* c) const = 0;
  // Rows [y0, y1) of the top forward() makes, the same bits: channel q's at out + q * ocs,
  // the rows one after the other.
  virtual int forward_rows(const Mat& bottom, int y0, int y1, float* out, size_t ocs,
                           const Option& opt) const = 0;
};

// A layer whose each output pixel comes from the same pixel of its input alone, by the same
// arithmetic wherever a run of pixels starts or ends.
class PixelLayer {
 public:
  virtual ~PixelLayer() = default;
  // The output channels for a 3-D input of inch channels, w x h, or 0 when forward() would not
  // compute that input pixel by pixel.
  virtual int pixel_channels(int inch, int w, int h) const = 0;
  // What forward() computes, for n pixels: input channel k at in + k * ics, output channel o at
  // out + o * ocs. out may be in (then ocs is ics).
  virtual int forward_pixels(const float* in, size_t ics, int inch, size_t n, float* out,
                             size_t ocs, const Option& opt) const = 0;
  // Whether forward_pixels is cheapest with out at in.
  virtual bool pixels_in_place() const { return false; }
};

}  // namespace ncnn
