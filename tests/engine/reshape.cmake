pelmar_add_test(face_reshape LABEL engine SOURCES FaceBeautyReshapeTest.cpp LIBS pelmar_engine TIMEOUT 900)
