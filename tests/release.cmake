# Release archives: the archive packed from this build, unpacked elsewhere, draws a frame, the one
# the build itself draws (the Windows zip's under Wine, compared with a Linux build's).
if(NOT WIN32)
  add_test(NAME release.linux-archive
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/release_archive_test.sh linux
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(release.linux-archive PROPERTIES LABELS release TIMEOUT 180)
elseif(ZUV_LINUX_BUILD)
  add_test(NAME release.windows-zip
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/release_archive_test.sh windows
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${ZUV_LINUX_BUILD})
  set_tests_properties(release.windows-zip PROPERTIES LABELS release TIMEOUT 300)
endif()
