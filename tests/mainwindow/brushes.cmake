# Brush strokes, mode switches, the skin section and the line tools on the engine double.
pelmar_add_test(window_brushes LABEL mainwindow QT SOURCES WindowBrushesTest.cpp MainWindowProbe.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)

# The E-Line and J-Line geometry, without a window.
pelmar_add_test(profile_lines LABEL mainwindow SOURCES ProfileLinesTest.cpp
  LIBS pelmar_ui_window_parts)
