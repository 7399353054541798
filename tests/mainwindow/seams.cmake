pelmar_add_test(dialog_answers LABEL mainwindow QT SOURCES DialogAnswersTest.cpp LIBS pelmar_ui)
