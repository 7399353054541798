# Title bar, tool bar, saving and the side-by-side comparison.
pelmar_add_test(window_toolbar LABEL mainwindow QT SOURCES MainWindowToolbarTest.cpp
  MainWindowProbe.h LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)

# The save dialog on its own, and the comparison picture's parts without a window.
pelmar_add_test(save_dialog LABEL mainwindow QT SOURCES SaveDialogTest.cpp
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)
pelmar_add_test(side_by_side LABEL mainwindow QT SOURCES SideBySideCompareTest.cpp
  LIBS pelmar_ui_window_parts pelmar_resources)

# The frame on a virtual display of each size it is checked on; the real engine on the
# astronaut for the saved edit and the screenshots (on the large display only).
foreach(screen 1920x1080 1366x768)
  set(name window_frame_${screen})
  set(cases)
  if(screen STREQUAL "1366x768")
    set(cases theNormalWindowAndItsIcons onlyTheTitleBarDragsTheWindow theCursorOverADisabledCard)
  endif()
  pelmar_add_test(${name} LABEL mainwindow QT XVFB XVFB_SCREEN ${screen}
    SOURCES WindowFrameTest.cpp MainWindowProbe.h
    LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources pelmar_model_fixture
    ARGS ${cases} TIMEOUT 600)
  target_compile_definitions(test_mainwindow_${name} PRIVATE
    PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots/${name}")
  set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.${name} APPEND PROPERTY ENVIRONMENT
    QT_XCB_GL_INTEGRATION=none)
endforeach()
