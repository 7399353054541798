pelmar_add_test(touch_slider_widgets LABEL ui QT SOURCES TouchSliderWidgetsTest.cpp
  LIBS pelmar_ui)
