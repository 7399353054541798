pelmar_add_bench(ncnn SOURCES NcnnBench.cpp NcnnFamilyBench.cpp ${PROJECT_SOURCE_DIR}/tests/runtime/NcnnFixture.cpp
                 LIBS pelmar_ncnn)
# The layer benchmarks write their networks as the layer tests do.
target_sources(bench_ncnn PRIVATE ${PROJECT_SOURCE_DIR}/tests/runtime/NcnnTestNet.cpp)
target_include_directories(bench_ncnn PRIVATE ${PROJECT_SOURCE_DIR}/tests/runtime)
# The element-wise benches run our runtime's loops and kernel levels through its internal headers.
if(NOT PELMAR_SYSTEM_NCNN)
  target_sources(bench_ncnn PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NcnnElementwiseBench.cpp)
  target_include_directories(bench_ncnn PRIVATE ${PROJECT_SOURCE_DIR}/runtime/ncnn/src)
endif()
