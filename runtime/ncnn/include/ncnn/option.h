#pragma once
// Run-time switches of a Net and its extractors. Fields the CPU runtime has no use for are kept
// so that callers written against the full library build unchanged; they are accepted and
// ignored.

namespace ncnn {

class Allocator;

class Option {
 public:
  Option();

  // Free each intermediate blob once its last consumer has run.
  bool lightmode;
  int num_threads;
  Allocator* blob_allocator;
  Allocator* workspace_allocator;
  int openmp_blocktime;

  bool use_winograd_convolution;
  bool use_sgemm_convolution;
  bool use_int8_inference;
  bool use_vulkan_compute;
  bool use_bf16_storage;
  bool use_fp16_packed;
  bool use_fp16_storage;
  bool use_fp16_arithmetic;
  bool use_int8_packed;
  bool use_int8_storage;
  bool use_int8_arithmetic;
  bool use_packing_layout;
  bool use_shader_pack8;
  bool use_subgroup_basic;
  bool use_subgroup_vote;
  bool use_subgroup_ballot;
  bool use_subgroup_shuffle;
  bool use_image_storage;
  bool use_tensor_storage;
  bool use_reserved_0;
  int flush_denormals;
  bool use_local_pool_allocator;
  bool use_shader_local_memory;
  bool use_cooperative_matrix;
  bool use_winograd23_convolution;
  bool use_winograd43_convolution;
  bool use_winograd63_convolution;
  bool use_a53_a55_optimized_kernel;
};

}  // namespace ncnn
