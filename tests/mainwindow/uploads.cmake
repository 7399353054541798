# The front and side uploads against the account fake; service.ini lies beside the program,
# so the program gets a folder of its own.
pelmar_add_test(window_uploads LABEL mainwindow QT SOURCES WindowUploadsTest.cpp
  MainWindowProbe.h ${PROJECT_SOURCE_DIR}/tests/ui/StartDialogsSupport.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources TIMEOUT 300)
set_target_properties(test_mainwindow_window_uploads PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window_uploads/bin)
target_include_directories(test_mainwindow_window_uploads PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui)
# Qt is not built with ThreadSanitizer: its own threads (image conversion pool, D-Bus, network)
# synchronise through futex locks the tool cannot see, so what Qt allocates in one thread and
# frees or compares in another looks like a race. Accesses from Qt's libraries are left out;
# our own code, and the locks Qt takes through pthreads, stay checked.
if(PELMAR_SANITIZE STREQUAL "thread")
  set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_uploads APPEND PROPERTY ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${PELMAR_SUPPORT_DIR}/tsan.supp:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1")
endif()
