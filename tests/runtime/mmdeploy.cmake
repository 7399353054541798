# The pose-detector runtime: statuses, handle lifetimes, both backends.
pelmar_add_test(pose_runtime LABEL runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/PoseRuntimeTest.cpp
                LIBS pelmar_mmdeploy pelmar_model_fixture ${OpenCV_LIBS} TIMEOUT 600)
