# Title bar, tool bar, saving and the side-by-side comparison.
pelmar_add_test(window_toolbar LABEL mainwindow QT SOURCES MainWindowToolbarTest.cpp
  MainWindowProbe.h LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)

# The save dialog on its own, and the comparison picture's parts without a window.
pelmar_add_test(save_dialog LABEL mainwindow QT SOURCES SaveDialogTest.cpp
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)
pelmar_add_test(side_by_side LABEL mainwindow QT SOURCES SideBySideCompareTest.cpp
  LIBS pelmar_ui_window_parts pelmar_resources)
