# The front and side uploads against the account fake; service.ini lies beside the program,
# so the program gets a folder of its own.
pelmar_add_test(window_uploads LABEL mainwindow QT SOURCES WindowUploadsTest.cpp
  MainWindowProbe.h ${PROJECT_SOURCE_DIR}/tests/ui/StartDialogsSupport.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources TIMEOUT 300)
set_target_properties(test_mainwindow_window_uploads PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window_uploads/bin)
target_include_directories(test_mainwindow_window_uploads PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui)
