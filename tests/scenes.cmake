# Scenes: the particle generator (no OpenGL), the scene drawing and its state (offscreen context),
# and the scene windows on frames of the headless show.
demo_add_test(scenes_random_test SOURCES scenes_random_test.cpp LIBS demo_scenes LABELS scenes)
demo_add_test(scenes_gl_test SOURCES scenes_gl_test.cpp LIBS demo_scenes LABELS scenes)
demo_add_test(scenes_timeline_test SOURCES scenes_timeline_test.cpp LIBS demo_app LABELS scenes)
