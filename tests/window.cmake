# demo in a real window under Xvfb: Escape, closing, F1, no display (xclose closes the window
# as a window manager would). X11 and shell scripts over the Linux program.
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
    # The window's size and the canvas's: a resize, and demo --size.
    foreach(case resize size)
      add_test(NAME window.size.${case}
               COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/window_size_test.sh $<TARGET_FILE:demo> ${case}
               WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
      set_tests_properties(window.size.${case} PROPERTIES LABELS window TIMEOUT 120 RUN_SERIAL TRUE)
    endforeach()
  endif()
endif()
