# The ncnn-format runtime: reference networks, layer table, hostile files, API behaviour.
add_library(pelmar_ncnn_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/NcnnFixture.cpp)
pelmar_warnings(pelmar_ncnn_fixture)
target_include_directories(pelmar_ncnn_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pelmar_ncnn_fixture PUBLIC pelmar_ncnn)

pelmar_add_test(ncnn_reference LABEL runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/NcnnReferenceTest.cpp
                LIBS pelmar_ncnn_fixture TIMEOUT 600)
