# Sound layer and music clock: generated MP3 fixtures (libmp3lame), beat tracker, Ramp.
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
demo_add_test(sound_tests
              SOURCES test_sound.cpp test_music.cpp mp3_fixture.cpp
              LIBS PkgConfig::LAME
              LABELS sound)
