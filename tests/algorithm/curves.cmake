pelmar_add_test(curves LABEL algorithm SOURCES CurvesTest.cpp LIBS pelmar_algorithm)
