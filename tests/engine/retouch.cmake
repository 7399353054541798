pelmar_add_test(face_retouch LABEL engine SOURCES FaceBeautyRetouchTest.cpp LIBS pelmar_algorithm TIMEOUT 600)
