pelmar_add_bench(engine_retouch SOURCES EngineRetouchBench.cpp LIBS pelmar_engine)
target_include_directories(bench_engine_retouch PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
