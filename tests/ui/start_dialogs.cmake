# The start screen and its dialogs read and write files beside their program and in its parent
# folder: each test program gets a folder of its own.
function(pelmar_start_dialog_test name)
  pelmar_add_test(${name} LABEL ui QT ${ARGN})
  set_target_properties(test_ui_${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}/bin)
endfunction()

pelmar_start_dialog_test(start_screen SOURCES StartScreenTest.cpp
  LIBS pelmar_ui pelmar_resources ZXing::ZXing)
pelmar_start_dialog_test(login_dialog SOURCES LoginDialogTest.cpp LIBS pelmar_ui pelmar_resources)
pelmar_start_dialog_test(message_board SOURCES MessageBoardDialogTest.cpp
  LIBS pelmar_ui pelmar_resources)
pelmar_start_dialog_test(settings_dialogs SOURCES SettingsDialogsTest.cpp
  LIBS pelmar_ui pelmar_resources)
# "跟随系统" on a Korean system: the same program under a Korean locale, that one case only.
pelmar_start_dialog_test(settings_follow_korean SOURCES SettingsDialogsTest.cpp
  LIBS pelmar_ui pelmar_resources ARGS followTheSystemStoresTheSystemLanguage)
set_property(TEST ${PELMAR_TEST_PREFIX}ui.settings_follow_korean APPEND PROPERTY ENVIRONMENT
  "LANG=ko_KR.UTF-8" "LC_ALL=ko_KR.UTF-8" "LANGUAGE=ko" "PELMAR_EXPECT_KOREAN=1")
pelmar_start_dialog_test(start_screenshots XVFB SOURCES StartScreenshotsTest.cpp
  LIBS pelmar_ui pelmar_resources)
# The frameless windows on a display without and with a compositing manager (xcompmgr).
pelmar_start_dialog_test(compositor_shots XVFB SHOTS SOURCES CompositorShotsTest.cpp
  LIBS pelmar_ui pelmar_resources Qt5::X11Extras)
