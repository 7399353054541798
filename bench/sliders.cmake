# A slider's move from valueChanged to the canvas, with the real engine on 2-megapixel synthetic
# faces (frontal and profile). The window library leaves the engine to its users.
pelmar_add_bench(sliders SOURCES SlidersBench.cpp
  LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources)
target_include_directories(bench_sliders PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
