pelmar_add_test(touch_slider_widgets LABEL ui QT SOURCES TouchSliderWidgetsTest.cpp
  LIBS pelmar_ui)
pelmar_add_test(frameless_dialogs LABEL ui QT SOURCES FramelessDialogTest.cpp
  LIBS pelmar_ui pelmar_resources)
pelmar_add_test(warn_dialog LABEL ui QT SOURCES WarnDialogTest.cpp LIBS pelmar_ui pelmar_resources)
pelmar_add_test(account_menu LABEL ui QT SOURCES AccountMenuTest.cpp
  LIBS pelmar_ui pelmar_resources)
pelmar_add_test(busy_indicators LABEL ui QT SOURCES BusyIndicatorsTest.cpp
  LIBS pelmar_ui pelmar_resources)
pelmar_add_test(message_tips LABEL ui QT SOURCES MessageTipsTest.cpp LIBS pelmar_ui)
pelmar_add_test(counter_text_edit LABEL ui QT SOURCES MTextEditTest.cpp LIBS pelmar_ui)
pelmar_add_test(widget_screenshots LABEL ui QT XVFB SOURCES WidgetScreenshotsTest.cpp
  LIBS pelmar_ui pelmar_resources)
