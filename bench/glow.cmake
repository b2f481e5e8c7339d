# The glow filter's cost at each of the timeline's settings.
add_executable(glow_bench ${CMAKE_CURRENT_LIST_DIR}/glow_bench.cpp)
target_link_libraries(glow_bench PRIVATE demo_app)  # ResizeCanvas: the canvas at each size

# The glow's fine structure on a larger canvas against the design size magnified (prints figures).
add_executable(glow_grid_bench ${CMAKE_CURRENT_LIST_DIR}/glow_grid_bench.cpp)
target_link_libraries(glow_grid_bench PRIVATE demo_app)
