# Models: the OBJ loader and normals (no OpenGL), drawing and the model scenes (offscreen
# context), and a short libFuzzer run over the loader (a separate clang build of the loader's
# target; skipped without clang or its fuzzer runtime).
# Reads from memory streams (fmemopen).
if(NOT WIN32)
  demo_add_test(model_loader_test SOURCES model/model_loader_test.cpp
                LIBS demo_model_loader demo_test_support LABELS model)
endif()
demo_add_test(model_gl_test SOURCES model/model_gl_test.cpp LIBS demo_scenes LABELS model)
# libFuzzer needs a Linux clang build.
if(NOT WIN32)
  add_test(NAME model_loader_fuzz_smoke
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_obj_fuzz.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/obj_fuzz 30)
  set_tests_properties(model_loader_fuzz_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                       LABELS "model;slow")
endif()
