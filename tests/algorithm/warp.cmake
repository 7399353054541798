pelmar_add_test(warp LABEL algorithm SOURCES WarpTest.cpp LIBS pelmar_algorithm)
