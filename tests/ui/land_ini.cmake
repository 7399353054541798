pelmar_add_test(land_ini LABEL ui SOURCES LandIniTest.cpp LIBS pelmar_ui)
