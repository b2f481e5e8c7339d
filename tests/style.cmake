# The habits the test command keeps (scripts/check-style.sh): the tracked C/C++ files as
# .clang-format writes them, the shell scripts clean under shellcheck (.shellcheckrc).
if(NOT WIN32)
  add_test(NAME style.check COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-style.sh
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(style.check PROPERTIES LABELS style TIMEOUT 300)
endif()
