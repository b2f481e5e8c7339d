# The composer: its window rule, the timeline it walks, the end of the show, headless frames and
# the OpenGL state a frame leaves.
demo_add_test(composer_frames_test SOURCES composer_frames_test.cpp LIBS demo_app LABELS composer)
