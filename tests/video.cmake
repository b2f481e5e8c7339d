# Video output: frames through the encoder pipe, encoders that fail, exit early or stop reading;
# outputs that are never left broken.
# The encoders here are shell commands, and the catching-up check reads /proc.
if(NOT WIN32)
  demo_add_test(video_encoder_test SOURCES video_encoder_test.cpp LIBS demo_video demo_video_bench_support LABELS video)

  add_test(NAME render.video-encoder-exits
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render_video_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(render.video-encoder-exits PROPERTIES LABELS video TIMEOUT 180)

  # Outputs on a full disk (a tmpfs the test mounts), after a kill, and --jobs against one render.
  add_test(NAME render.outputs
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render_outputs_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(render.outputs PROPERTIES LABELS video TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
