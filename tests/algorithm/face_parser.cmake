pelmar_add_test(face_parser LABEL algorithm SOURCES ${CMAKE_CURRENT_LIST_DIR}/FaceParserTest.cpp
                LIBS pelmar_algorithm pelmar_model_fixture ${OpenCV_LIBS} TIMEOUT 600)
