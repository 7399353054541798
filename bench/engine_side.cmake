pelmar_add_bench(engine_side SOURCES EngineSideBench.cpp LIBS pelmar_engine)
target_include_directories(bench_engine_side PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
