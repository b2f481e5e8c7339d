// The ring of frame buffers between the caller and the writer thread, which converts each frame
// (when it needs it) and feeds it to the encoder's pipe.
#pragma once

#include <string>

#include "video/encoder_process.h"

// Sets the ring up for frames of width x height RGBA and starts the writer feeding encoder. With
// toYuv420 each frame is converted to Y'CbCr 4:2:0 on its way. False with *error set when the
// conversion cannot be set up.
bool StartFrameRing(SystemProcess* encoder, int width, int height, bool toYuv420, int stallSeconds,
                    std::string* error);
// See NextVideoFrame and SubmitVideoFrame.
unsigned char* NextRingFrame();
bool SubmitRingFrame();
// Does the writer's work until every queued frame is written; false once the writer has failed.
bool DrainFrameRing();
// Why the writer stopped early: EncoderFed while it has not.
EncoderFeed FrameRingFailure();

struct FrameRingEnd {
    EncoderFeed failure;      // why the writer stopped early, or EncoderFed
    std::string failureText;  // for EncoderWriteFailed: the system's error
    long long written;        // frames taken in full
    int queued;               // frames left in the ring
};
// Stops the ring: with drop, queued frames are dropped and the writer stops at once; otherwise
// every queued frame is written first (unless the writer fails). The writer has ended on return.
FrameRingEnd StopFrameRing(bool drop);
// Frames taken in full by the encoder so far.
long long FrameRingWritten();
