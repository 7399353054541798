# The main window's form: census of the built widget tree, texts and translations.
pelmar_add_test(mainwindow_form LABEL form QT SOURCES MainWindowFormTest.cpp
  LIBS pelmar_ui pelmar_resources)
# The test builds the form itself from the .ui file (uic output is header-only).
set_target_properties(test_form_mainwindow_form PROPERTIES
  AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/ps/src/ui/mainwindow)

# Screenshots of every tool page in Chinese and English on a virtual display, into the build
# tree (shots/form.mainwindow_shots).
pelmar_add_test(mainwindow_shots LABEL form QT XVFB SHOTS SOURCES MainWindowShotsTest.cpp
  LIBS pelmar_ui pelmar_resources)
set_target_properties(test_form_mainwindow_shots PROPERTIES
  AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/ps/src/ui/mainwindow)
# Software rendering only: the GLX integration leaks a driver allocation at first use.
set_property(TEST ${PELMAR_TEST_PREFIX}form.mainwindow_shots APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)
