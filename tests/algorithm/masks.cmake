pelmar_add_test(masks LABEL algorithm SOURCES MasksTest.cpp LIBS pelmar_algorithm)
pelmar_add_test(blemish_bounds LABEL algorithm SOURCES BlemishBoundsTest.cpp LIBS pelmar_algorithm)
