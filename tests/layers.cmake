# Layering: a file may include the headers of its own layer and of the layers its target links,
# and no others. Each case is a one-line file, built on its own by the test (the probes are not
# part of the normal build): "up" cases include a header from above or beside their layer and
# must fail on exactly that include; "down" cases include from below and must build.
set(LAYER_CASES
    "demo_runtime|scenes/cards.h|up"
    "demo_platform|runtime/music.h|up"
    "demo_glow|runtime/music.h|up"
    "demo_glow|model/obj_model.h|up"
    "demo_model_loader|glow/glow.h|up"
    "demo_scenes|app/headless.h|up"
    "demo_model_loader|video/video_encoder.h|up"
    "demo_video|app/headless.h|up"
    "demo_model_loader|platform/platform.h|up"
    "demo_video|platform/sound.h|up"
    "demo_system|platform/platform.h|up"
    "demo_platform|system/files.h|up"
    "demo_model_loader|system/files.h|down"
    "demo_video|system/process.h|down"
    "demo_runtime|platform/sound.h|down"
    "demo_runtime|common/demo_types.h|down"
    "demo_runtime|glow/glow.h|down"
    "demo_scenes|model/obj_model.h|down"
    "demo_app|scenes/timeline.h|down")
set(index 0)
foreach(case ${LAYER_CASES})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 direction)
  math(EXPR index "${index} + 1")
  set(probe layers_probe_${index})
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/layers/${probe}.cpp
       CONTENT "#include \"${header}\"\nint LayersProbe${index}() { return 0; }\n")
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_BINARY_DIR}/layers/${probe}.cpp)
  target_link_libraries(${probe} PRIVATE ${layer})
  set(name "layers.${layer}.${direction}.${header}")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${probe})
  # The probes share the build tree: one at a time.
  set_tests_properties(${name} PROPERTIES LABELS layers RESOURCE_LOCK demo_build_tree TIMEOUT 120
                       ENVIRONMENT LC_ALL=C)
  if(direction STREQUAL "up")
    # Expected to fail, and only on that include: the test passes when the compiler reports the
    # header missing (a build that fails for another reason, or builds, does not pass).
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file or directory")
  endif()
endforeach()

# No module includes its way back to itself: a header and its source count as one module, so two
# sources that call each other through their headers are a cycle too.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME layers.include_cycles
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/include_cycles.py ${CMAKE_SOURCE_DIR})
  set_tests_properties(layers.include_cycles PROPERTIES LABELS layers TIMEOUT 60)
endif()
