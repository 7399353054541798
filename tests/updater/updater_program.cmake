# The built Update_Pelmar in temporary installation trees against the fake object store.
pelmar_add_test(updater_program LABEL updater SOURCES UpdaterProgramTest.cpp
  LIBS pelmar_update_support pelmar_common TIMEOUT 600)
target_compile_definitions(test_updater_updater_program PRIVATE
  UPDATER_PROGRAM="$<TARGET_FILE:Update_Pelmar>"
  PELMAR_CHILDREN_DIR="$<TARGET_FILE_DIR:pelmar_instance_holder>")
add_dependencies(test_updater_updater_program Update_Pelmar pelmar_instance_holder)
# Update_Pelmar run from the build tree keeps its log beside itself there; the install check
# looks for exactly such writes, so the two never run at once.
set_property(TEST ${PELMAR_TEST_PREFIX}updater.updater_program APPEND PROPERTY RESOURCE_LOCK
  pelmar_build_tree_programs)
