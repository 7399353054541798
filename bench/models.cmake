pelmar_add_bench(models SOURCES ModelsBench.cpp LIBS pelmar_algorithm ${OpenCV_LIBS})
target_compile_definitions(bench_models PRIVATE PELMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
