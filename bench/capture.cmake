# Video capture against rendering alone, on the same frames (prints figures).
add_executable(capture_bench ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp)
target_link_libraries(capture_bench PRIVATE demo_app demo_video demo_video_bench_support)
