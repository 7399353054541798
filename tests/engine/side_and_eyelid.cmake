pelmar_add_test(side_face LABEL engine SOURCES SideFaceTest.cpp LIBS pelmar_engine TIMEOUT 600)
pelmar_add_test(double_eyelid LABEL engine SOURCES DoubleEyelidTest.cpp LIBS pelmar_engine TIMEOUT 600)
