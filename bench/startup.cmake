# Start to first frame against the bare sequential decoding of the same files (prints the ratio).
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE demo_app PkgConfig::PNG PkgConfig::MPG123)
