# Texture table, overlay cards and the glow filter.
find_package(ZLIB REQUIRED)
demo_add_test(texture_tests SOURCES test_texture_loader.cpp test_cards.cpp
              LIBS PkgConfig::PNG ZLIB::ZLIB LABELS textures)
demo_add_test(card_frames_tests SOURCES test_card_frames.cpp LABELS textures)
demo_add_test(glow_tests SOURCES test_glow.cpp LABELS glow)
