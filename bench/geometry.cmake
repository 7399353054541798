pelmar_add_bench(geometry SOURCES GeometryBench.cpp LIBS pelmar_algorithm)
