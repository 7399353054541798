# The front upload with the real engine on the astronaut, on a virtual display for screenshots;
# service.ini lies beside the program, so the program gets a folder of its own.
pelmar_add_test(window_uploads_real LABEL mainwindow QT XVFB SOURCES WindowUploadsRealTest.cpp
  MainWindowProbe.h ${PROJECT_SOURCE_DIR}/tests/ui/StartDialogsSupport.h
  LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources pelmar_model_fixture
  TIMEOUT 600)
set_target_properties(test_mainwindow_window_uploads_real PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window_uploads_real/bin)
target_include_directories(test_mainwindow_window_uploads_real PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/ui)
target_compile_definitions(test_mainwindow_window_uploads_real PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_uploads_real APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)
