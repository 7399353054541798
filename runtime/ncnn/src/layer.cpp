/*
 * Gives layers their default behaviour and creates them by type name. The default forwards copy
 * their input and run forward_inplace on the copy, so a layer that sets support_inplace need only
 * override that; one that does not must override forward, or it gets -1. A result of -100 means
 * that a copy came out empty.
 */
#include <ncnn/layer.h>

#include <cstring>

namespace ncnn {

Layer::Layer()
    : one_blob_only(false),
      support_inplace(false),
      support_vulkan(false),
      support_packing(false),
      support_bf16_storage(false),
      support_fp16_storage(false),
      support_int8_storage(false),
      typeindex(-1) {}

Layer::~Layer() = default;

int Layer::load_param(const ParamDict&) { return 0; }
int Layer::load_model(const ModelBin&) { return 0; }
int Layer::create_pipeline(const Option&) { return 0; }
int Layer::destroy_pipeline(const Option&) { return 0; }

int Layer::forward(const std::vector<Mat>& bottom_blobs, std::vector<Mat>& top_blobs,
                   const Option& opt) const {
  if (!support_inplace) return -1;
  top_blobs = bottom_blobs;
  for (Mat& m : top_blobs) {
    // Assigning a Mat shares its data, so without the clone the in-place pass would overwrite the
    // inputs.
    m = m.clone(opt.blob_allocator);
    if (m.empty()) return -100;
  }
  return forward_inplace(top_blobs, opt);
}

int Layer::forward(const Mat& bottom_blob, Mat& top_blob, const Option& opt) const {
  if (!support_inplace) return -1;
  top_blob = bottom_blob.clone(opt.blob_allocator);
  if (top_blob.empty()) return -100;
  return forward_inplace(top_blob, opt);
}

int Layer::forward_inplace(std::vector<Mat>&, const Option&) const { return -1; }
int Layer::forward_inplace(Mat&, const Option&) const { return -1; }

// Every built-in type; each is defined in src/layer/<type>.cpp.
#define NCNN_LAYER(name) Layer* name##_layer_creator(void*);
#include "layer_list.h"
#undef NCNN_LAYER

namespace {

struct Registered {
  const char* type;
  layer_creator_func creator;
};

// The list is expanded a second time, so the table and the declarations above it cannot differ.
const Registered kLayers[] = {
#define NCNN_LAYER(name) {#name, name##_layer_creator},
#include "layer_list.h"
#undef NCNN_LAYER
};

}  // namespace

// Matching is exact, case included; a name that is not in the table gives null.
Layer* create_layer(const char* type) {
  for (const Registered& r : kLayers) {
    if (strcmp(r.type, type) == 0) {
      Layer* layer = r.creator(nullptr);
      layer->type = type;
      return layer;
    }
  }
  return nullptr;
}

}  // namespace ncnn
