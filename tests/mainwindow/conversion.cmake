pelmar_add_test(image_conversion LABEL mainwindow SOURCES ImageConversionTest.cpp
  LIBS pelmar_ui Qt5::Gui)
pelmar_add_test(picture_file LABEL mainwindow SOURCES PictureFileTest.cpp
  LIBS pelmar_ui Qt5::Gui ZLIB::ZLIB)
pelmar_add_test(jpeg_round_trip LABEL mainwindow SOURCES JpegRoundTripTest.cpp
  LIBS pelmar_ui Qt5::Gui)
