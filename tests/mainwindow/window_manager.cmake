# The window under a real window manager (openbox) on a virtual display, at a fractional scale,
# with the real engine on the astronaut: fitting through maximise and restore, nothing of an
# earlier view left on screen after zoom and hold-to-compare, the comparison captions; and
# screenshots of the screen.
pelmar_add_test(window_manager LABEL mainwindow QT XVFB SOURCES WindowManagerTest.cpp
  MainWindowProbe.h RealEngineSupport.h LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui
  pelmar_resources pelmar_model_fixture TIMEOUT 600)
target_compile_definitions(test_mainwindow_window_manager PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots/window_manager")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_manager APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)
