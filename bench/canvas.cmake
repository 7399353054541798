# The main window's canvas on the offscreen platform: showing and painting a 2 MP picture.
pelmar_add_bench(canvas SOURCES CanvasBench.cpp LIBS pelmar_ui pelmar_resources)
