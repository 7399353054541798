# A turned portrait in the window with the real engine and models, on a virtual display for a
# screenshot.
pelmar_add_test(window_tilted_real LABEL mainwindow QT XVFB SOURCES WindowTiltedRealTest.cpp
  MainWindowProbe.h RealEngineSupport.h LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui
  pelmar_resources pelmar_model_fixture TIMEOUT 600)
target_compile_definitions(test_mainwindow_window_tilted_real PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_tilted_real APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)
