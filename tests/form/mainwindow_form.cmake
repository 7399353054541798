# The main window's form: census of the built widget tree, texts and translations.
pelmar_add_test(mainwindow_form LABEL form QT SOURCES MainWindowFormTest.cpp
  LIBS pelmar_ui pelmar_resources)
# The test builds the form itself from the .ui file (uic output is header-only).
set_target_properties(test_form_mainwindow_form PROPERTIES
  AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/ps/src/ui/mainwindow)
