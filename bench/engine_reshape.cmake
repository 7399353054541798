pelmar_add_bench(engine_reshape SOURCES EngineReshapeBench.cpp LIBS pelmar_engine)
target_include_directories(bench_engine_reshape PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
