# Sound layer and music clock on generated MP3 fixtures (libmp3lame): the layer's decoding and
# playback; the beat tracker, Ramp, seeks and the track's start. The fixtures are encoded with the
# build machine's libmp3lame, so these run on Linux.
if(NOT WIN32)
  pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
  demo_add_test(sound_layer_test SOURCES sound_layer_test.cpp support/mp3_fixture.cpp
                LIBS demo_runtime PkgConfig::LAME LABELS sound)
  demo_add_test(sound_music_test SOURCES sound_music_test.cpp support/mp3_fixture.cpp
                LIBS demo_runtime PkgConfig::LAME LABELS sound)
endif()
