# Flashes of the show's worst stretches in lossless renders, with and without --reduce-flashing
# (needs ffmpeg and python3-numpy, from scripts/deps.sh --all).
if(NOT WIN32)
  add_test(NAME flash.worst-stretches
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/flash/flash_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(flash.worst-stretches PROPERTIES LABELS flash TIMEOUT 600)
endif()
