pelmar_add_test(touch_slider_widgets LABEL ui QT SOURCES TouchSliderWidgetsTest.cpp
  LIBS pelmar_ui)
pelmar_add_test(frameless_dialogs LABEL ui QT SOURCES FramelessDialogTest.cpp
  LIBS pelmar_ui pelmar_resources)
