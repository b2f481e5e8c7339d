# OBJ loading speed against tinyobjloader on generated files and the show's models (prints MB/s
# and the ratio per size). tinyobjloader is linked by this benchmark only.
find_package(tinyobjloader CONFIG QUIET)
if(tinyobjloader_FOUND)
  add_executable(model_loader_bench ${CMAKE_CURRENT_LIST_DIR}/model_loader_bench.cpp)
  target_link_libraries(model_loader_bench PRIVATE demo_model_loader tinyobjloader::tinyobjloader)
else()
  message(STATUS "tinyobjloader not found (Debian: libtinyobjloader-dev): model_loader_bench skipped")
endif()
