# Release archives: the Linux archive packed from this build, unpacked elsewhere, draws a frame.
if(NOT WIN32)
  add_test(NAME release.linux-archive
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/release_archive_test.sh linux
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(release.linux-archive PROPERTIES LABELS release TIMEOUT 180)
endif()
