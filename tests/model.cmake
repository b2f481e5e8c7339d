# Models: the OBJ loader and normals (no OpenGL), drawing and the model scenes (offscreen
# context), and a short libFuzzer run over the loader (built with clang; skipped without it).
demo_add_test(model_loader_test SOURCES model/obj_loader_test.cpp LABELS model)
demo_add_test(model_gl_test SOURCES model/model_gl_test.cpp LABELS model)
add_test(NAME model_loader_fuzz_smoke
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_obj_fuzz.sh ${CMAKE_SOURCE_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/obj_fuzz 30)
set_tests_properties(model_loader_fuzz_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                     LABELS "model;fuzz")
