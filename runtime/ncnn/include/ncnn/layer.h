#pragma once
// One operation of a network. Each type lives in its own source file and registers itself
// by name; Net creates layers through create_layer().
#include <string>
#include <vector>

#include <ncnn/mat.h>
#include <ncnn/modelbin.h>
#include <ncnn/option.h>
#include <ncnn/paramdict.h>

namespace ncnn {

class Layer {
 public:
  Layer();
  virtual ~Layer();

  // Non-zero on a parameter the layer cannot honour.
  virtual int load_param(const ParamDict& pd);
  // Non-zero when a weight blob is missing or does not match the parameters.
  virtual int load_model(const ModelBin& mb);
  // Called once after loading; a layer may repack its weights here.
  virtual int create_pipeline(const Option& opt);
  virtual int destroy_pipeline(const Option& opt);

  virtual int forward(const std::vector<Mat>& bottom_blobs, std::vector<Mat>& top_blobs,
                      const Option& opt) const;
  virtual int forward(const Mat& bottom_blob, Mat& top_blob, const Option& opt) const;
  virtual int forward_inplace(std::vector<Mat>& bottom_top_blobs, const Option& opt) const;
  virtual int forward_inplace(Mat& bottom_top_blob, const Option& opt) const;

  bool one_blob_only;
  bool support_inplace;
  bool support_vulkan;
  bool support_packing;
  bool support_bf16_storage;
  bool support_fp16_storage;
  bool support_int8_storage;

  std::string type;
  std::string name;
  int typeindex;

  std::vector<int> bottoms;
  std::vector<int> tops;
  // Shape hints from the .param file (zero-sized where none are given).
  std::vector<Mat> bottom_shapes;
  std::vector<Mat> top_shapes;
};

typedef Layer* (*layer_creator_func)(void* userdata);

// A new layer of a built-in type, or null for an unknown type.
Layer* create_layer(const char* type);

}  // namespace ncnn

// In a layer's source file (inside namespace ncnn): DEFINE_LAYER_CREATOR(ReLU).
#define DEFINE_LAYER_CREATOR(name) \
  ::ncnn::Layer* name##_layer_creator(void*) { return new name; }
