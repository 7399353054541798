# The main window with the real engine on a 2 MP photo: the set-up of a picture, one undo/redo
# render, and the resident memory of a full history. The window library leaves the engine to
# its users, so the engine comes after it.
pelmar_add_bench(window SOURCES WindowBench.cpp WindowInstallation.h
  LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources)
target_compile_definitions(bench_window PRIVATE PELMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
