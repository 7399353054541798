# The window itself, on the recording engine double (pelmar_engine_double, support.cmake).
# The window library leaves the engine to its users, so the double comes after it.
# A long program: on a loaded machine it has taken 280 s.
pelmar_add_test(window_core LABEL mainwindow QT SOURCES MainWindowCoreTest.cpp MainWindowProbe.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources Qt5::Concurrent
  TIMEOUT 900)

# The hand-over from the start screen on a virtual display, with the real engine; the window
# reads and writes files beside its program, so the program gets a folder of its own.
pelmar_add_test(startup_handover LABEL mainwindow QT XVFB
  SOURCES StartupHandoverTest.cpp ${PROJECT_SOURCE_DIR}/tests/ui/StartDialogsSupport.h
  LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources pelmar_update_support
  pelmar_model_fixture TIMEOUT 600)
set_target_properties(test_mainwindow_startup_handover PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/startup_handover/bin)
target_include_directories(test_mainwindow_startup_handover PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui)
target_compile_definitions(test_mainwindow_startup_handover PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.startup_handover APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)

# The real engine and the real models on the astronaut, on a virtual display for screenshots.
pelmar_add_test(window_real_engine LABEL mainwindow QT XVFB SOURCES WindowRealEngineTest.cpp
  MainWindowProbe.h LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources
  pelmar_model_fixture TIMEOUT 600)
target_compile_definitions(test_mainwindow_window_real_engine PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_real_engine APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)
