# The double-eyelid card and job in the window, on the engine double and the fake eyelid service.
pelmar_add_test(window_eyelid LABEL mainwindow QT SOURCES WindowEyelidTest.cpp MainWindowProbe.h
  EyelidServiceFixture.h LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui
  pelmar_resources Qt5::Network)

# The double-eyelid card with the real engine and models on the astronaut, on a virtual display
# for screenshots: a scripted service reply and the service down.
pelmar_add_test(window_eyelid_real_engine LABEL mainwindow QT XVFB
  SOURCES WindowEyelidRealEngineTest.cpp MainWindowProbe.h EyelidServiceFixture.h
  LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources pelmar_model_fixture
  Qt5::Network TIMEOUT 600)
target_compile_definitions(test_mainwindow_window_eyelid_real_engine PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_eyelid_real_engine APPEND PROPERTY
  ENVIRONMENT QT_XCB_GL_INTEGRATION=none)
