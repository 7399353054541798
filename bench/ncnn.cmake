pelmar_add_bench(ncnn SOURCES NcnnBench.cpp ${PROJECT_SOURCE_DIR}/tests/runtime/NcnnFixture.cpp
                 LIBS pelmar_ncnn)
target_include_directories(bench_ncnn PRIVATE ${PROJECT_SOURCE_DIR}/tests/runtime)
