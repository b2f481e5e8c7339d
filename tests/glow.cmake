# The glow filter on the offscreen canvas.
demo_add_test(glow_filter_test SOURCES glow_filter_test.cpp LIBS demo_glow demo_platform LABELS glow)
