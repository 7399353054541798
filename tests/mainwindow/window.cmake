# The window itself, on the recording engine double (pelmar_engine_double, support.cmake).
# The window library leaves the engine to its users, so the double comes after it.
pelmar_add_test(window_core LABEL mainwindow QT SOURCES MainWindowCoreTest.cpp MainWindowProbe.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources Qt5::Concurrent)
