pelmar_add_test(side_face LABEL engine SOURCES SideFaceTest.cpp LIBS pelmar_engine TIMEOUT 600)
pelmar_add_test(double_eyelid LABEL engine SOURCES DoubleEyelidTest.cpp LIBS pelmar_engine TIMEOUT 600)
pelmar_add_test(eyelid_paste_formula LABEL engine SOURCES EyelidPasteFormulaTest.cpp LIBS pelmar_algorithm)
# The hand-built tint is summed in the same order and precision as the paste: no fused multiply-add.
target_compile_options(test_engine_eyelid_paste_formula PRIVATE -ffp-contract=off)
pelmar_add_test(side_face_formulas LABEL engine SOURCES SideFaceFormulaTest.cpp LIBS pelmar_engine)
pelmar_add_test(eyelid_mask_formulas LABEL engine SOURCES EyelidMaskFormulaTest.cpp LIBS pelmar_engine)
