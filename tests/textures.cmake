# Texture table and overlay cards.
find_package(ZLIB REQUIRED)
demo_add_test(texture_tests SOURCES textures_loader_test.cpp textures_cards_test.cpp
              LIBS demo_scenes PkgConfig::PNG ZLIB::ZLIB LABELS textures)
demo_add_test(card_frames_tests SOURCES textures_card_frames_test.cpp LIBS demo_app LABELS textures)
