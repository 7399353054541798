# Brush strokes, mode switches, the skin section and the line tools on the engine double.
pelmar_add_test(window_brushes LABEL mainwindow QT SOURCES WindowBrushesTest.cpp MainWindowProbe.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)

# The E-Line and J-Line geometry, without a window. Built from its source here so that, in the
# sanitizer tree, a double that does not fit an int is caught too (GCC's UBSan leaves it out).
pelmar_add_test(profile_lines LABEL mainwindow
  SOURCES ProfileLinesTest.cpp ${PROJECT_SOURCE_DIR}/ps/src/ui/mainwindow/ProfileLines.cpp
  LIBS Qt5::Core)
target_include_directories(test_mainwindow_profile_lines PRIVATE
  ${PROJECT_SOURCE_DIR}/ps/src/ui/mainwindow)
if(PELMAR_SANITIZE STREQUAL "address")
  target_compile_options(test_mainwindow_profile_lines PRIVATE -fsanitize=float-cast-overflow
    -fno-sanitize-recover=float-cast-overflow)
  target_link_options(test_mainwindow_profile_lines PRIVATE -fsanitize=float-cast-overflow)
endif()

# Strokes on the real canvas with the real engine and models on the astronaut, on a virtual
# display for screenshots.
pelmar_add_test(window_brushes_real LABEL mainwindow QT XVFB SOURCES WindowBrushesRealTest.cpp
  MainWindowProbe.h CanvasTestSupport.h RealEngineSupport.h LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui
  pelmar_resources pelmar_model_fixture TIMEOUT 600)
target_compile_definitions(test_mainwindow_window_brushes_real PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_brushes_real APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)
