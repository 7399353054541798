# The installation tree of `cmake --install` and where the installed PelMar writes.
if(NOT PELMAR_CORE_ONLY)
  set(tname ${PELMAR_TEST_PREFIX}shell.install_tree)
  add_test(NAME ${tname} COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check-install.sh ${CMAKE_BINARY_DIR})
  set(test_tmp ${CMAKE_BINARY_DIR}/test-tmp/${tname})
  file(MAKE_DIRECTORY ${test_tmp})
  set_tests_properties(${tname} PROPERTIES LABELS shell TIMEOUT 300
    ENVIRONMENT "TMPDIR=${test_tmp}"
    PASS_REGULAR_EXPRESSION "install check passed"
    FAIL_REGULAR_EXPRESSION "FAIL:"
    RESOURCE_LOCK pelmar_build_tree_programs)
  pelmar_test_environment(${tname})
endif()
