# The double-eyelid worker against the fake eyelid service (no window).
pelmar_add_test(eyelid_worker LABEL mainwindow QT SOURCES EyelidWorkerTest.cpp
  EyelidServiceFixture.h LIBS pelmar_ui_window_parts Qt5::Network)
# In the ThreadSanitizer tree Qt's own threads are left out, as for the uploads.
if(PELMAR_SANITIZE STREQUAL "thread")
  set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.eyelid_worker APPEND PROPERTY ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${PELMAR_SUPPORT_DIR}/tsan.supp:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1")
endif()
