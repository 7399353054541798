pelmar_add_test(mat_buffers LABEL algorithm SOURCES MatBuffersTest.cpp LIBS pelmar_algorithm)
