pelmar_add_test(single_instance LABEL common SOURCES SingleInstanceTest.cpp LIBS pelmar_common)
