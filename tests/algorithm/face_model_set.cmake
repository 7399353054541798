pelmar_add_test(face_model_set LABEL algorithm SOURCES ${CMAKE_CURRENT_LIST_DIR}/FaceModelSetTest.cpp
                LIBS pelmar_algorithm pelmar_model_fixture ${OpenCV_LIBS} TIMEOUT 1200)
