// Frames of a video render, and how N parts share them. A video holds the frames of the
// playthrough whose clock falls in a stretch [fromMs, toMs) of the show; a part is a range of those
// frames, so that the N parts of a stretch hold each of its frames exactly once, at any fps.
#pragma once

#include <string>

struct FrameSpan {
    long long first = 0;  // the first frame (its step of the playthrough)
    long long end = 0;    // one past the last frame
};

// The frames at fps frames per second whose clock (StepTimeMs) is at or after fromMs and before
// both toMs and the end of the show (endMs). Empty (end <= first) when there is none.
FrameSpan StretchFrames(int fromMs, int toMs, int endMs, int fps);

// Part `part` (1 to parts) of the stretch's frames: consecutive ranges in part order, their sizes
// differing by one frame at most. Empty when the stretch has fewer frames than parts.
FrameSpan PartFrames(FrameSpan stretch, int part, int parts);

// Reads "K/N" with 1 <= K <= N <= maxParts. False with *error saying why.
bool ParsePartText(const std::string& text, int maxParts, int* part, int* parts, std::string* error);
