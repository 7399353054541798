pelmar_add_test(update_check LABEL ui QT SOURCES UpdateCheckTest.cpp
  LIBS pelmar_ui pelmar_resources pelmar_update_support TIMEOUT 240)
pelmar_add_test(update_dialog LABEL ui QT XVFB SHOTS SOURCES UpdateDialogTest.cpp
  LIBS pelmar_ui pelmar_resources pelmar_update_support TIMEOUT 240)
