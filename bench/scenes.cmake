# Cost per frame of each quadric, ribbon and particle scene with its glow (prints figures).
add_executable(scenes_bench ${CMAKE_CURRENT_LIST_DIR}/scenes_bench.cpp)
target_link_libraries(scenes_bench PRIVATE demo_app)

# A video's cost at an output size, extrapolated from stretches of the show (prints figures).
add_executable(video_size_bench ${CMAKE_CURRENT_LIST_DIR}/video_size_bench.cpp)
target_link_libraries(video_size_bench PRIVATE demo_app demo_video)
