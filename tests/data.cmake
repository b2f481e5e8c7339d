# The show's data: the committed files load and meet the show's needs; the generator is
# deterministic and matches them (only when the data tools are built).
demo_add_test(data_files_test
              SOURCES data/data_files_test.cpp data/audio_checks.cpp data/obj_census.cpp
              LIBS PkgConfig::PNG PkgConfig::MPG123
              LABELS data)
if(TARGET makedata)
  demo_add_test(data_generator_test SOURCES data/generator_test.cpp LABELS "data;slow")
  target_compile_definitions(data_generator_test PRIVATE MAKEDATA_PATH="$<TARGET_FILE:makedata>")
  add_dependencies(data_generator_test makedata)
endif()
