# The release command run as users run it, in a copy of the source tree with no build in it, and
# its archives unpacked elsewhere: the programs start and draw the frame this build draws. In the
# Linux build `release.sh --linux-only`; in the Windows build (under Wine) `release.sh` with no
# arguments, and both archives checked.
if(NOT WIN32)
  add_test(NAME release.linux-archive
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/release_command_test.sh linux
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(release.linux-archive PROPERTIES LABELS release TIMEOUT 900)
elseif(ZUV_LINUX_BUILD)
  add_test(NAME release.command
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/release_command_test.sh all
                   ${CMAKE_SOURCE_DIR} ${ZUV_LINUX_BUILD})
  set_tests_properties(release.command PROPERTIES LABELS release TIMEOUT 1800)
endif()

# The README's pictures of the show, made again by its tools in a copy of the tree.
if(NOT WIN32 AND TARGET makedata)
  add_test(NAME release.docs-tools
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/docs_tools_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(release.docs-tools PROPERTIES LABELS release TIMEOUT 600)
endif()
