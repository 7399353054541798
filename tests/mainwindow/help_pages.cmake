pelmar_add_test(help_pages LABEL mainwindow QT SOURCES HelpPagesTest.cpp
  LIBS pelmar_ui pelmar_resources)
