pelmar_add_test(image_conversion LABEL mainwindow SOURCES ImageConversionTest.cpp
  LIBS pelmar_ui Qt5::Gui)
pelmar_add_test(picture_file LABEL mainwindow SOURCES PictureFileTest.cpp
  LIBS pelmar_ui Qt5::Gui ZLIB::ZLIB)
