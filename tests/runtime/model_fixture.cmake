# Model folders for the model tests: constant ncnn networks, landmark folders, shared links.
add_library(pelmar_model_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/ModelFixture.cpp)
pelmar_warnings(pelmar_model_fixture)
target_include_directories(pelmar_model_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pelmar_model_fixture PUBLIC pelmar_test_support)
