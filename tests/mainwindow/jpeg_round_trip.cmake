# origin.jpg encoded and decoded side by side: a reader and a writer on two threads.
pelmar_add_test(jpeg_round_trip LABEL mainwindow SOURCES JpegRoundTripTest.cpp
  LIBS pelmar_ui Qt5::Gui)
