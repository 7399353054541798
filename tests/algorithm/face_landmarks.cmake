pelmar_add_test(face_landmarks LABEL algorithm SOURCES ${CMAKE_CURRENT_LIST_DIR}/FaceLandmarkTest.cpp
                LIBS pelmar_algorithm pelmar_model_fixture ${OpenCV_LIBS})
