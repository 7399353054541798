# The ncnn-format runtime: reference networks, layer table, hostile files, API behaviour.
# They test our own runtime (and use its error texts and kernel switch), so an installed ncnn
# gets none of them.
if(PELMAR_SYSTEM_NCNN)
  return()
endif()
add_library(pelmar_ncnn_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/NcnnFixture.cpp)
pelmar_warnings(pelmar_ncnn_fixture)
target_include_directories(pelmar_ncnn_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pelmar_ncnn_fixture PUBLIC pelmar_ncnn)

pelmar_add_test(ncnn_reference LABEL runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/NcnnReferenceTest.cpp
                LIBS pelmar_ncnn_fixture TIMEOUT 600)

add_library(pelmar_ncnn_testnet STATIC ${CMAKE_CURRENT_LIST_DIR}/NcnnTestNet.cpp)
pelmar_warnings(pelmar_ncnn_testnet)
target_include_directories(pelmar_ncnn_testnet PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pelmar_ncnn_testnet PUBLIC pelmar_ncnn)

pelmar_add_test(ncnn_layers LABEL runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/NcnnLayerTest.cpp
                LIBS pelmar_ncnn_testnet)
# The test switches between the portable and the AVX2/FMA kernels through an internal hook.
target_include_directories(test_runtime_ncnn_layers PRIVATE ${PROJECT_SOURCE_DIR}/runtime/ncnn/src)

pelmar_add_test(ncnn_api LABEL runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/NcnnApiTest.cpp
                LIBS pelmar_ncnn_testnet pelmar_ncnn_fixture)
pelmar_add_test(ncnn_hostile_files LABEL runtime
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/NcnnHostileTest.cpp
                LIBS pelmar_ncnn_testnet pelmar_ncnn_fixture TIMEOUT 600)
# Runs the exponential's kernels one level at a time through the internal switch.
target_include_directories(test_runtime_ncnn_hostile_files PRIVATE
                           ${PROJECT_SOURCE_DIR}/runtime/ncnn/src)

# The worker pool: its loops, the threads a forward starts, the networks at one to four threads.
pelmar_add_test(ncnn_threads LABEL runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/NcnnThreadsTest.cpp
                LIBS pelmar_ncnn_testnet pelmar_ncnn_fixture TIMEOUT 900)
target_include_directories(test_runtime_ncnn_threads PRIVATE ${PROJECT_SOURCE_DIR}/runtime/ncnn/src)
