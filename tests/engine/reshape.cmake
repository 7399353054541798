pelmar_add_test(face_reshape LABEL engine SOURCES FaceBeautyReshapeTest.cpp LIBS pelmar_engine TIMEOUT 900)
pelmar_add_test(face_reshape_formulas LABEL engine SOURCES ReshapeFormulaTest.cpp LIBS pelmar_engine)
pelmar_add_test(curve_formulas LABEL engine SOURCES CurveFormulaTest.cpp LIBS pelmar_engine)
