# Brush strokes on the canvas and the skin-buffing slider, with the real engine at 2 MP. The
# window library leaves the engine to its users, so the engine comes after it.
pelmar_add_bench(brushes SOURCES BrushesBench.cpp WindowInstallation.h
  LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources)
target_compile_definitions(bench_brushes PRIVATE PELMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
