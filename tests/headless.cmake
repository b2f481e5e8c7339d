# Headless playthrough: frames of several instants rendered in one pass, stepping without drawing.
demo_add_test(headless_instants_test SOURCES headless_instants_test.cpp LIBS demo_app LABELS headless)

# A shell script over the Linux program.
if(NOT WIN32)
  add_test(NAME render.instants
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render_instants_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(render.instants PROPERTIES LABELS headless TIMEOUT 300)
endif()
