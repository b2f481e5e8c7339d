# OBJ loading speed against an fscanf reading of the same generated file (prints MB/s).
add_executable(model_loader_bench ${CMAKE_CURRENT_LIST_DIR}/model_loader_bench.cpp)
target_link_libraries(model_loader_bench PRIVATE demo_model_loader demo_test_support)
