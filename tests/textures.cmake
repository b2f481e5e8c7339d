# Texture table and overlay cards, and a short libFuzzer run over the PNG loader.
find_package(ZLIB REQUIRED)
# Sets resource limits and makes its fixtures with mkdtemp.
if(NOT WIN32)
  demo_add_test(texture_tests SOURCES textures_loader_test.cpp textures_cards_test.cpp
                LIBS demo_scenes PkgConfig::PNG ZLIB::ZLIB LABELS textures)
endif()
demo_add_test(card_frames_tests SOURCES textures_card_frames_test.cpp LIBS demo_app LABELS textures)
# A short libFuzzer run over the PNG loader (built with clang; skipped without it).
if(NOT WIN32)
  add_test(NAME texture_loader_fuzz_smoke
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_png_fuzz.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/png_fuzz 30)
  set_tests_properties(texture_loader_fuzz_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                       LABELS "textures;slow")
endif()
