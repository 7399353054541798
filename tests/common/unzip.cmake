pelmar_add_test(unzip LABEL common SOURCES UnzipTest.cpp LIBS pelmar_common pelmar_update_support)
