# The effect sliders and the section wiring on the recording engine double.
pelmar_add_test(window_sliders LABEL mainwindow QT SOURCES MainWindowSlidersTest.cpp
  SliderWindowFixture.h MainWindowProbe.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)

pelmar_add_test(window_sections LABEL mainwindow QT SOURCES MainWindowSectionsTest.cpp
  SliderWindowFixture.h MainWindowProbe.h ${PROJECT_SOURCE_DIR}/tests/support/HelpKeyTranslator.h
  LIBS pelmar_ui_mainwindow pelmar_engine_double pelmar_ui pelmar_resources)

# Every slider with the real engine and models: the astronaut and a synthetic profile, on a
# virtual display for the screenshots of each section.
pelmar_add_test(window_sliders_real LABEL mainwindow QT XVFB SOURCES WindowSlidersRealTest.cpp
  MainWindowProbe.h LIBS pelmar_ui_mainwindow pelmar_engine pelmar_ui pelmar_resources
  pelmar_model_fixture TIMEOUT 600)
target_include_directories(test_mainwindow_window_sliders_real PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/engine)
target_compile_definitions(test_mainwindow_window_sliders_real PRIVATE
  PELMAR_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.window_sliders_real APPEND PROPERTY ENVIRONMENT
  QT_XCB_GL_INTEGRATION=none)

pelmar_add_test(slider_rows LABEL mainwindow SOURCES SliderRowsTest.cpp LIBS pelmar_ui_window_parts)
