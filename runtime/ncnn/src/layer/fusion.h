#pragma once
// Layers that can apply the activation of the layer after them while each piece of their
// output is still in cache, instead of that layer making another pass over memory. The
// extractor uses it where the output feeds nothing else and is not itself asked for.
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

// A pointwise layer whose output can be made a band of rows at a time, for the depthwise layer
// after it to read while the band is in cache: the whole output (a megabyte and more in the
// detectors' first stages) is then never written out and read back.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // The output's shape for this input; false when it cannot make rows from it.
  virtual bool row_shape(const Mat& bottom, int* w, int* h, int* c) const = 0;
  // Output rows [y0, y1) of every channel into dst, channel q at dst + q * dst_cstep, each row
  // w floats; on the calling thread. As forward() computes them.
  virtual void compute_rows(const Mat& bottom, int y0, int y1, float* dst,
                            size_t dst_cstep) const = 0;
};

// A layer that can run on a RowSource's output without it being made.
class RowConsumer {
 public:
  virtual ~RowConsumer() = default;
  // forward() on src's output for bottom; 1 when it cannot take this shape (the caller then
  // runs the two layers one after the other), else what forward() returns.
  virtual int forward_rows(const RowSource& src, const Mat& bottom, Mat& top,
                           const Option& opt) const = 0;
};

}  // namespace ncnn
