/*
 * Gives a new Option its defaults: one thread, light mode on, null allocators and Vulkan compute
 * off.
 */
#include <ncnn/option.h>

namespace ncnn {

// Members are initialised in the order the class declares them, not the order of this list. Each
// value here is a constant, so the order does not matter; an initialiser that read another member
// would depend on the header.
Option::Option()
    : lightmode(true),
      num_threads(1),
      blob_allocator(nullptr),
      workspace_allocator(nullptr),
      openmp_blocktime(20),
      use_winograd_convolution(true),
      use_sgemm_convolution(true),
      use_int8_inference(true),
      use_vulkan_compute(false),
      use_bf16_storage(false),
      use_fp16_packed(true),
      use_fp16_storage(true),
      use_fp16_arithmetic(true),
      use_int8_packed(true),
      use_int8_storage(true),
      use_int8_arithmetic(false),
      use_packing_layout(true),
      use_shader_pack8(false),
      use_subgroup_basic(false),
      use_subgroup_vote(false),
      use_subgroup_ballot(false),
      use_subgroup_shuffle(false),
      use_image_storage(false),
      use_tensor_storage(false),
      use_reserved_0(false),
      flush_denormals(3),
      use_local_pool_allocator(true),
      use_shader_local_memory(true),
      use_cooperative_matrix(true),
      use_winograd23_convolution(true),
      use_winograd43_convolution(true),
      use_winograd63_convolution(true),
      use_a53_a55_optimized_kernel(false) {}

}  // namespace ncnn
