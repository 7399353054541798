pelmar_add_test(image_conversion LABEL mainwindow SOURCES ImageConversionTest.cpp
  LIBS pelmar_ui Qt5::Gui)
