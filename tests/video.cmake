# Video output: frames through the encoder pipe, encoders that fail, exit early or stop reading.
# The encoders here are shell commands, and the catching-up check reads /proc.
if(NOT WIN32)
  demo_add_test(video_encoder_test SOURCES video_encoder_test.cpp LIBS demo_video demo_video_bench_support LABELS video)

  add_test(NAME render.video-encoder-exits
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render_video_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(render.video-encoder-exits PROPERTIES LABELS video TIMEOUT 180)
endif()
