pelmar_add_test(face_retouch LABEL engine SOURCES FaceBeautyRetouchTest.cpp LIBS pelmar_engine TIMEOUT 600)
