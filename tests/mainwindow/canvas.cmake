# The canvas of the main window: its view, brushes and line tools, and the brush cursor.
pelmar_add_test(graphic_mask LABEL mainwindow QT SOURCES GraphicMaskTest.cpp
  LIBS pelmar_ui pelmar_resources)
pelmar_add_test(canvas_view LABEL mainwindow QT SOURCES CanvasViewTest.cpp CanvasTestSupport.h
  LIBS pelmar_ui pelmar_resources)
pelmar_add_test(canvas_brushes LABEL mainwindow QT SOURCES CanvasBrushesTest.cpp
  CanvasTestSupport.h LIBS pelmar_ui pelmar_resources)
