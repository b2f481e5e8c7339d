# The show against its committed reference frames (tests/reference/): the band's PSNR and SSIM at
# the web build's limits and black rows outside it, at every instant of tests/reference/instants.txt;
# what differs is written beside its reference into build/reference-frames/ (ZUV_REFERENCE_OUT).
demo_add_test(reference_frames_test SOURCES reference_frames_test.cpp support/image_compare.cpp
              ${CMAKE_SOURCE_DIR}/app/png_writer.cpp LIBS demo_app PkgConfig::PNG LABELS reference)
target_compile_definitions(reference_frames_test PRIVATE
                           ZUV_REFERENCE_OUT_DEFAULT="${CMAKE_BINARY_DIR}/reference-frames")
