pelmar_add_test(tilted_face LABEL engine SOURCES TiltedFaceTest.cpp LIBS pelmar_engine)
pelmar_add_test(tilted_portrait LABEL engine SOURCES TiltedPortraitTest.cpp
                LIBS pelmar_engine pelmar_model_fixture TIMEOUT 900)
