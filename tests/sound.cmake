# Sound layer and music clock: generated MP3 fixtures (libmp3lame), beat tracker, Ramp.
# The fixtures are encoded with the build machine's libmp3lame.
if(NOT WIN32)
  pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
  demo_add_test(sound_tests
                SOURCES sound_layer_test.cpp sound_music_test.cpp mp3_fixture.cpp
                LIBS demo_runtime PkgConfig::LAME
                LABELS sound)
endif()
