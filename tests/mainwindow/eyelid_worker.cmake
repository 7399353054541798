# The double-eyelid worker against the fake eyelid service (no window).
pelmar_add_test(eyelid_worker LABEL mainwindow QT SOURCES EyelidWorkerTest.cpp
  EyelidServiceFixture.h LIBS pelmar_ui_window_parts Qt5::Network)
