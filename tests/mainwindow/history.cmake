# The edit history on the recording engine double: undo and redo read steps back ahead on a
# thread, so the thread sanitizer's tree runs it too.
pelmar_add_test(window_history LABEL mainwindow QT SOURCES MainWindowHistoryTest.cpp
  MainWindowProbe.h LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)
