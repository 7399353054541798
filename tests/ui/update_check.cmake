pelmar_add_test(update_check LABEL ui QT SOURCES UpdateCheckTest.cpp
  LIBS pelmar_ui pelmar_resources pelmar_update_support TIMEOUT 240)
