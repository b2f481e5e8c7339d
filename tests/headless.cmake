# Headless playthrough: frames of several instants rendered in one pass, stepping without drawing.
demo_add_test(headless_test SOURCES headless_test.cpp LABELS headless)
