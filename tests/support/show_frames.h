// Test helpers over the headless show (for tests that link demo_app): opening it once per test
// binary, reading the canvas at its size, and the same instant drawn with the row limit on and off.
#pragma once

#include "common/opengl.h"

#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "common/canvas.h"
#include "platform/platform.h"
#include "runtime/composer.h"

// Opens the headless show (800x600) once per test binary; later calls reuse it.
inline bool OpenShowOnce() {
    static bool ok = OpenHeadlessShow();
    return ok;
}

// The canvas as RGBA at its current size, top row first.
inline std::vector<unsigned char> ReadShowCanvas() {
    std::vector<unsigned char> rgba(size_t(CurrentCanvas.width) * CurrentCanvas.height * 4);
    PlatformReadCanvas(rgba.data(), CurrentCanvas.width, CurrentCanvas.height);
    return rgba;
}

// The colours of a canvas read, its alpha set to 0: no output shows the canvas's alpha, and the
// limit leaves the clear's alpha where an unlimited frame draws the bars.
inline std::vector<unsigned char> ColoursOf(std::vector<unsigned char> rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0;
    return rgba;
}

// The frame at ms (a playthrough at fps) with the row limit on and with it off; the limit's
// setting is restored after. `scissorLeftOn` says whether a limited frame left the scissor on.
struct LimitOnAndOff {
    std::vector<unsigned char> limited;
    std::vector<unsigned char> whole;
    bool scissorLeftOn;
};

inline LimitOnAndOff FramesWithLimitOnAndOff(int ms, int fps = PlaythroughFps) {
    LimitOnAndOff frames;
    const bool wasOn = FrameRowLimitOn();
    SetFrameRowLimit(true);
    RenderShowAt(ms, fps);
    frames.scissorLeftOn = glIsEnabled(GL_SCISSOR_TEST);
    frames.limited = ReadShowCanvas();
    SetFrameRowLimit(false);
    RenderShowAt(ms, fps);
    frames.whole = ReadShowCanvas();
    SetFrameRowLimit(wasOn);
    return frames;
}
