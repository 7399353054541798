pelmar_add_test(blend LABEL algorithm SOURCES BlendTest.cpp LIBS pelmar_algorithm)
