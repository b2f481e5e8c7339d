// Video output: frames handed to an encoder process (ffmpeg) through a pipe. A writer thread at the
// lowest priority feeds the pipe from a small ring of frame buffers, so that reading a frame back
// and rendering the next one overlap with the writing; when the ring is full, the caller converts
// and writes queued frames itself rather than wait for it. An encoder that exits early, fails or stops
// reading is noticed and reported; nothing waits on it without a bound. The encoder runs in a process group
// of its own, so that a Ctrl-C at the terminal reaches only this program, which can then end the video
// cleanly.
//
// One encoder at a time, driven from one thread:
//   OpenVideoEncoder, then per frame NextVideoFrame (fill it) and SubmitVideoFrame, then
//   CloseVideoEncoder; or AbortVideoEncoder at any point after a successful open.
#pragma once

#include <string>
#include <vector>

#include "video/encoder_settings.h"

struct SystemProcess;

// Starts the encoder writing to path and the writer thread. False with VideoEncoderError() set
// when the settings are unusable or the encoder cannot be started.
bool OpenVideoEncoder(const std::string& path, const VideoEncoderSettings& settings);

// The buffer for the next frame: width * height * 4 bytes of RGBA, top row first. While every
// buffer of the ring is queued, does the writer's work (and waits only for what the writer has
// started). nullptr once the encoder has failed (see CloseVideoEncoder).
unsigned char* NextVideoFrame();
// Queues the buffer returned by the last NextVideoFrame. False once the encoder has failed.
bool SubmitVideoFrame();

// Writes what is queued, ends the input and waits for the encoder to finish. True when every frame
// was taken and the encoder exited with success; otherwise VideoEncoderError() says what happened.
bool CloseVideoEncoder();
// For a failure on the caller's side: drops what is queued and stops the encoder (it may leave a
// partial file). To keep what was rendered before an interruption, call CloseVideoEncoder instead.
// Neither is for a signal handler.
void AbortVideoEncoder();

const char* VideoEncoderError();
// For measurements that time the capture in pieces: does the writer's work until every submitted
// frame has been written to the encoder's pipe. False once the encoder has failed.
bool DrainVideoFrames();
// The encoder process while one is open, else null: for tools that watch it (system/process.h).
SystemProcess* VideoEncoderProcess();
// Frames the encoder has taken in full so far.
long long VideoFramesWritten();
