pelmar_add_test(face_engine_analysis LABEL engine SOURCES FaceBeautyAnalysisTest.cpp
                LIBS pelmar_engine pelmar_model_fixture TIMEOUT 600)
pelmar_add_test(real_models LABEL engine SOURCES RealModelsTest.cpp
                LIBS pelmar_engine pelmar_model_fixture TIMEOUT 600)
