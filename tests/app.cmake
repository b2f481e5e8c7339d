# The two programs as people use them: options, finding data/, --start, video export, pause and loop.
demo_add_test(app_playthrough_test SOURCES app_playthrough_test.cpp LIBS demo_app LABELS app)
# The show at other canvas sizes and output shapes compared with the 800x600 show.
demo_add_test(app_scaled_frames_test SOURCES app_scaled_frames_test.cpp support/image_compare.cpp LIBS demo_app LABELS app)
# Output sizes: --size text, output layouts, the window's canvas (no OpenGL).
demo_add_test(app_output_size_test SOURCES app_output_size_test.cpp LIBS demo_app LABELS app)
# The shell's input: the platform's key table and the key and window events the shell records.
demo_add_test(app_shell_test SOURCES app_shell_test.cpp LIBS demo_shell PkgConfig::SDL2 LABELS shell)

# Shell scripts over the Linux programs (tests/windows/ has the Windows programs' own).
if(NOT WIN32)
  add_test(NAME app.cli
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/app_cli_test.sh $<TARGET_FILE:demo> $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(app.cli PROPERTIES LABELS app TIMEOUT 300)
  add_test(NAME app.video
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/app_video_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(app.video PROPERTIES LABELS app TIMEOUT 600)
  foreach(case pause loop fullscreen start-ends)
    add_test(NAME app.keys.${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/app_keys_test.sh $<TARGET_FILE:demo> ${case}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(app.keys.${case} PROPERTIES LABELS window TIMEOUT 120 RUN_SERIAL TRUE)
  endforeach()
  add_test(NAME render.cli
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/render_cli_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(render.cli PROPERTIES LABELS app TIMEOUT 300)
endif()
# The canvas pace: the canvas size chosen from the frame times (no OpenGL).
demo_add_test(app_canvas_pace_test SOURCES app_canvas_pace_test.cpp LIBS demo_app LABELS app)
