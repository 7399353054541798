# The effect sliders and the section wiring on the recording engine double.
pelmar_add_test(window_sliders LABEL mainwindow QT SOURCES MainWindowSlidersTest.cpp
  MainWindowProbe.h LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)

pelmar_add_test(window_sections LABEL mainwindow QT SOURCES MainWindowSectionsTest.cpp
  MainWindowProbe.h ${PROJECT_SOURCE_DIR}/tests/support/HelpKeyTranslator.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)
