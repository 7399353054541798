# The double-eyelid card and job in the window, on the engine double and the fake eyelid service.
pelmar_add_test(window_eyelid LABEL mainwindow QT SOURCES WindowEyelidTest.cpp MainWindowProbe.h
  EyelidServiceFixture.h LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui
  pelmar_resources Qt5::Network)
