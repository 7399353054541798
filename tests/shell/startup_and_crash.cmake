# Start-up, translator, crash handling, device identity and the resource trees.
set(shell_children_dir "$<TARGET_FILE_DIR:pelmar_instance_holder>")

pelmar_add_test(startup LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp
  LIBS pelmar_ui pelmar_resources Qt5::Gui)
target_compile_definitions(test_shell_startup PRIVATE
  PELMAR_PROGRAM="$<TARGET_FILE:PelMar>" PELMAR_CHILDREN_DIR="${shell_children_dir}")
add_dependencies(test_shell_startup PelMar pelmar_instance_holder)
# PelMar run from the build tree writes its language setting beside itself there; the install
# check looks for exactly such writes, so the two never run at once.
set_property(TEST ${PELMAR_TEST_PREFIX}shell.startup APPEND PROPERTY RESOURCE_LOCK pelmar_build_tree_programs)

pelmar_add_test(translator LABEL shell QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranslatorTest.cpp
  LIBS pelmar_ui pelmar_resources)
target_compile_definitions(test_shell_translator PRIVATE PELMAR_CHILDREN_DIR="${shell_children_dir}")
add_dependencies(test_shell_translator pelmar_language_probe)

pelmar_add_test(crash_handling LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/CrashHandlingTest.cpp
  LIBS pelmar_ui)

pelmar_add_test(crash_message LABEL shell QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/CrashMessageTest.cpp
  LIBS pelmar_ui)

pelmar_add_test(device_id LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceIdTest.cpp
  LIBS pelmar_ui)
target_compile_definitions(test_shell_device_id PRIVATE PELMAR_CHILDREN_DIR="${shell_children_dir}")
add_dependencies(test_shell_device_id pelmar_device_probe)

pelmar_add_test(image_resources LABEL shell QT XVFB SHOTS SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageResourcesTest.cpp
  LIBS pelmar_resources Qt5::Widgets Qt5::Svg)

# Qt's offscreen platform keeps its screen objects until exit; with full stacks the leak
# checker matches them to the platform-integration suppression (fast unwinding loses them).
foreach(t startup translator crash_message image_resources)
  set_property(TEST ${PELMAR_TEST_PREFIX}shell.${t} APPEND PROPERTY ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0")
endforeach()
# The sheet needs no OpenGL; Mesa's GLX set-up keeps allocations for the life of the process.
set_property(TEST ${PELMAR_TEST_PREFIX}shell.image_resources APPEND PROPERTY ENVIRONMENT QT_XCB_GL_INTEGRATION=none)
