pelmar_add_test(masks LABEL algorithm SOURCES MasksTest.cpp LIBS pelmar_algorithm)
