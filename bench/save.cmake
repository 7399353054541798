# Saving a 2-megapixel picture through the save dialog, as JPEG and as PNG.
pelmar_add_bench(save SOURCES SaveBench.cpp
  LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources)
