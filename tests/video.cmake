# Video output: frames through the encoder pipe, encoders that fail, exit early or stop reading.
demo_add_test(video_encoder_test SOURCES video_encoder_test.cpp LIBS demo_video LABELS video)
