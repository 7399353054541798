# Compiler settings for our own targets, and the helpers that register tests and benchmarks.

set(PELMAR_SANITIZER_FLAGS "")
if(PELMAR_SANITIZE STREQUAL "address")
  set(PELMAR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(PELMAR_SANITIZE STREQUAL "thread")
  set(PELMAR_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT PELMAR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PELMAR_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(PELMAR_SANITIZER_FLAGS)
  add_compile_options(${PELMAR_SANITIZER_FLAGS})
  add_link_options(${PELMAR_SANITIZER_FLAGS})
endif()
# Fuzzing: every library carries libFuzzer's coverage instrumentation; the programs in fuzz/
# link its driver.
if(PELMAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PELMAR_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings are errors in everything we write; third-party headers come in as system headers.
function(pelmar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Pragmas that silence GCC-only warnings name groups clang does not know.
    target_compile_options(${target} PRIVATE -Wno-unknown-warning-option)
  endif()
endfunction()

set(PELMAR_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH "Shared models and test data")
get_filename_component(PELMAR_SUPPORT_DIR "${CMAKE_CURRENT_LIST_DIR}/../tests/support" ABSOLUTE)

function(pelmar_test_environment test)
  set(env "PELMAR_SHARED_DIR=${PELMAR_SHARED_DIR}"
          "PELMAR_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "PELMAR_UNSANITIZED_DIR=${PELMAR_UNSANITIZED_DIR}"
          "QT_QPA_PLATFORM=offscreen"
          "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
          "LSAN_OPTIONS=suppressions=${PELMAR_SUPPORT_DIR}/lsan.supp:print_suppressions=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          "TSAN_OPTIONS=suppressions=${PELMAR_SUPPORT_DIR}/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${env})
endfunction()

# pelmar_add_test(NAME LABEL SOURCES ... LIBS ... [QT] [TIMEOUT s] [XVFB] [SHOTS])
#   One test program, registered as one ctest test named <prefix><label>.<name>.
#   QT: a QtTest program (no gtest main). XVFB: run under xvfb-run (real display).
#   SHOTS: the program saves screenshots into PELMAR_TEST_SHOTS_DIR, a folder of the build
#   tree of its own (never a fixed folder of the system's temporary folder).
#   XVFB_SCREEN WxH: the virtual display's size under XVFB (default 1920x1080).
function(pelmar_add_test name)
  cmake_parse_arguments(T "QT;XVFB;SHOTS" "LABEL;TIMEOUT;XVFB_SCREEN" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "pelmar_add_test(${name}) needs a LABEL")
  endif()
  set(exe test_${T_LABEL}_${name})
  add_executable(${exe} ${T_SOURCES})
  pelmar_warnings(${exe})
  if(T_QT)
    target_link_libraries(${exe} PRIVATE pelmar_test_support Qt5::Test ${T_LIBS})
  else()
    target_link_libraries(${exe} PRIVATE pelmar_test_support GTest::gtest GTest::gtest_main ${T_LIBS})
  endif()
  if(T_SHOTS)
    target_compile_definitions(${exe} PRIVATE
      PELMAR_TEST_SHOTS_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots/${T_LABEL}.${name}")
  endif()
  # The runner reports a program whose tests all skipped with ctest's skip code (77), and
  # anything else with the program's own status: a failing program is never counted as skipped.
  set(cmd ${PELMAR_SUPPORT_DIR}/run-test.sh $<TARGET_FILE:${exe}> ${T_ARGS})
  if(NOT T_XVFB_SCREEN)
    set(T_XVFB_SCREEN 1920x1080)
  endif()
  if(T_XVFB)
    set(cmd ${PELMAR_SUPPORT_DIR}/run-test.sh xvfb-run -a -s "-screen 0 ${T_XVFB_SCREEN}x24"
            $<TARGET_FILE:${exe}> ${T_ARGS})
  endif()
  set(tname ${PELMAR_TEST_PREFIX}${T_LABEL}.${name})
  add_test(NAME ${tname} COMMAND ${cmd} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # A temporary folder of its own per test: keeps temporary files, and the single-instance lock
  # files of the programs a test starts, apart from every other test and tree.
  set(test_tmp ${CMAKE_BINARY_DIR}/test-tmp/${tname})
  file(MAKE_DIRECTORY ${test_tmp})
  set_property(TEST ${tname} APPEND PROPERTY ENVIRONMENT "TMPDIR=${test_tmp}")
  set_tests_properties(${tname} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77)
  pelmar_test_environment(${tname})
  if(T_XVFB)
    set_property(TEST ${tname} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  endif()
  if(T_QT)
    # Qt's libraries have no frame pointers: with fast unwinding the stacks of the platform
    # plugin's screen objects are cut short and the suppressions cannot match them.
    set_property(TEST ${tname} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0")
  endif()
endfunction()

# pelmar_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program.
function(pelmar_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  pelmar_warnings(bench_${name})
  target_compile_definitions(bench_${name} PRIVATE PELMAR_SHARED_DIR="${PELMAR_SHARED_DIR}")
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${B_LIBS})
  set_property(GLOBAL APPEND PROPERTY PELMAR_BENCHES bench_${name})
endfunction()

# Globbed Qt sources: when a header with Q_OBJECT is added, the configure step re-globs but the
# target's moc step would not rerun on its own (stale mocs_compilation, "undefined reference to
# vtable"). A stamp file that changes with the source list makes it a dependency of autogen.
function(pelmar_autogen_tracks_sources target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  string(REPLACE ";" "\n" listing "${sources}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  file(WRITE ${stamp}.new "${listing}\n")
  configure_file(${stamp}.new ${stamp} COPYONLY)
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${stamp})
endfunction()
