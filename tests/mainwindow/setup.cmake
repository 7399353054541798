# Opening a picture on the recording engine double: origin.jpg and the engine's matrix of it are
# made on a thread, and step 0 is stored on another, so the thread sanitizer's tree runs it too.
pelmar_add_test(window_setup LABEL mainwindow QT SOURCES MainWindowSetupTest.cpp MainWindowProbe.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)
# In the ThreadSanitizer tree Qt's own threads are left out, as for the uploads.
if(PELMAR_SANITIZE STREQUAL "thread")
  set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_setup APPEND PROPERTY ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${PELMAR_SUPPORT_DIR}/tsan.supp:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1")
endif()
