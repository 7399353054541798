# The recording engine double that window tests link in place of pelmar_engine.
add_library(pelmar_engine_double STATIC ${CMAKE_CURRENT_LIST_DIR}/support/EngineDouble.cpp)
pelmar_warnings(pelmar_engine_double)
target_include_directories(pelmar_engine_double PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(pelmar_engine_double PUBLIC pelmar_algorithm)
