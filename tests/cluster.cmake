# Spreading one render over machines: the part arithmetic, the join's checks, and the render
# through Slurm and through GNU parallel over ssh, each on servers the test starts on this machine.
demo_add_test(app_render_parts_test SOURCES app_render_parts_test.cpp LIBS demo_render LABELS cluster)
if(NOT WIN32)
  add_test(NAME cluster.join
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cluster/join_test.sh $<TARGET_FILE:demo-render>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(cluster.join PROPERTIES LABELS cluster TIMEOUT 300)
  foreach(engine slurm ssh)
    add_test(NAME cluster.${engine}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cluster/engine_test.sh ${engine} $<TARGET_FILE:demo-render>
                     ${CMAKE_BINARY_DIR}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(cluster.${engine} PROPERTIES LABELS cluster TIMEOUT 600)
  endforeach()
endif()
