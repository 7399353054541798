pelmar_add_test(face_detector LABEL algorithm SOURCES ${CMAKE_CURRENT_LIST_DIR}/FaceDetectorTest.cpp
                LIBS pelmar_algorithm pelmar_model_fixture ${OpenCV_LIBS})
