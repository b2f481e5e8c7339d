// For measurements that time a video capture in pieces (Linux only: it watches the encoder's
// threads in /proc).
#pragma once

// Returns once every submitted frame has been written and the encoder has taken everything from
// the pipe and waits for more, so that none of its work spills into what the caller times next.
// Does the writer's work meanwhile. False when the encoder has failed, has exited (left for
// CloseVideoEncoder to reap and report) or does not catch up within giveUpSeconds.
bool WaitVideoEncoderCaughtUp(double giveUpSeconds);
