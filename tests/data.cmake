# The show's data: the committed files load and meet the show's needs; the generator is
# deterministic and matches them (only when the data tools are built).
demo_add_test(data_files_test
              SOURCES data/data_files_test.cpp data/audio_checks.cpp data/obj_census.cpp
              LIBS demo_model_loader PkgConfig::PNG PkgConfig::MPG123
              LABELS data)
# The soundtrack against the show's timeline (and ffmpeg's loudness meter); the same file in every
# build, so measured in the Linux one.
if(NOT WIN32)
  demo_add_test(soundtrack_test
                SOURCES data/soundtrack_test.cpp data/audio_checks.cpp
                LIBS demo_scenes PkgConfig::MPG123 PkgConfig::KISSFFT
                LABELS data)
endif()
if(TARGET makedata)
  # One test case that runs the generator twice (about 20 s a run): registered directly so that
  # it carries both labels.
  add_executable(data_generator_test data/data_generator_test.cpp)
  target_link_libraries(data_generator_test PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(data_generator_test PRIVATE MAKEDATA_PATH="$<TARGET_FILE:makedata>")
  add_dependencies(data_generator_test makedata)
  add_test(NAME DataGenerator.TwoRunsGiveTheCommittedBytes COMMAND data_generator_test
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(DataGenerator.TwoRunsGiveTheCommittedBytes PROPERTIES LABELS "data;slow" TIMEOUT 300)
endif()
