# Picture and sound in step through a real sound server (tests/sync/av_sync_test.sh): a private
# PulseAudio with a null sink and Xvfb, the show recorded with one ffmpeg and set against a
# demo-render reference. Each case plays alone (RUN_SERIAL): the measure is of timing.
if(NOT WIN32)
  foreach(case method default latency100 offset)
    add_test(NAME sync.${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sync/av_sync_test.sh $<TARGET_FILE:demo>
                     $<TARGET_FILE:demo-render> ${case}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(sync.${case} PROPERTIES LABELS sync TIMEOUT 300 RUN_SERIAL TRUE)
  endforeach()
endif()
