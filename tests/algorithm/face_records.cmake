pelmar_add_test(face_records LABEL algorithm SOURCES FaceRecordsTest.cpp LIBS pelmar_algorithm)
