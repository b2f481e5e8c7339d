# Under the sanitizer build only (-DZUV_SANITIZE=ON): the show's scenes through demo-render and
# the real window through an F1 toggle. Both programs run with Mesa kept loaded
# (sanitize/keep_gl_driver.sh) and the leaks of system libraries suppressed by library.
if(ZUV_SANITIZE)
  set(sanitizer_environment
      "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/sanitize/lsan.supp:print_suppressions=0")
  foreach(program demo demo-render)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/sanitized-${program}
         CONTENT "#!/bin/sh\nexec sh ${CMAKE_CURRENT_SOURCE_DIR}/sanitize/keep_gl_driver.sh $<TARGET_FILE:${program}> \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  add_test(NAME sanitize.render_scenes
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sanitize/render_scenes_test.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/sanitized-demo-render
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  add_test(NAME sanitize.window_f1_toggle
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/demo_window_test.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/sanitized-demo $<TARGET_FILE:xclose> f1-toggle
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(sanitize.render_scenes sanitize.window_f1_toggle PROPERTIES
                       LABELS sanitize TIMEOUT 600 ENVIRONMENT "${sanitizer_environment}")
  set_tests_properties(sanitize.window_f1_toggle PROPERTIES RUN_SERIAL TRUE)
endif()
