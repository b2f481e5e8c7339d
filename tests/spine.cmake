# The spine: composer, window rule, end of show, key mapping, headless frames, the real window.
# Sets resource limits (setrlimit).
if(NOT WIN32)
  demo_add_test(spine_tests SOURCES spine_shell_test.cpp LIBS demo_app PkgConfig::SDL2 LABELS spine)
endif()

# X11 window tests and shell scripts over the Linux programs.
if(NOT WIN32)
  find_package(X11 REQUIRED)
  if(X11_FOUND)
    add_executable(xclose window/xclose.c)
    target_link_libraries(xclose PRIVATE ${X11_LIBRARIES})
    foreach(case windowed-escape close f1-toggle no-display)
      add_test(NAME window.${case}
               COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/demo_window_test.sh
                       $<TARGET_FILE:demo> $<TARGET_FILE:xclose> ${case}
               WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
      set_tests_properties(window.${case} PROPERTIES LABELS window TIMEOUT 120 RUN_SERIAL TRUE)
    endforeach()
  endif()

  add_test(NAME render.cli
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/render_cli_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(render.cli PROPERTIES LABELS spine TIMEOUT 300)
endif()
