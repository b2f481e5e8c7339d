# Music clock against the wall clock over a long run (prints figures; not a test).
add_executable(sound_clock_drift ${CMAKE_CURRENT_SOURCE_DIR}/sound_clock_drift.cpp)
target_link_libraries(sound_clock_drift PRIVATE demo_platform)
