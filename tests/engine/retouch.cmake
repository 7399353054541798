pelmar_add_test(face_retouch LABEL engine SOURCES FaceBeautyRetouchTest.cpp LIBS pelmar_engine TIMEOUT 600)
pelmar_add_test(smoothing_allocation LABEL engine SOURCES SmoothingAllocationTest.cpp LIBS pelmar_engine)
pelmar_add_test(retouch_formulas LABEL engine SOURCES RetouchFormulaTest.cpp LIBS pelmar_engine)
