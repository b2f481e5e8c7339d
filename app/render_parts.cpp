// Frames of a video render and its parts.
#include "app/render_parts.h"

#include "app/options.h"
#include "app/playthrough.h"

// The first step at fps frames per second whose clock is at or after ms.
static long long FirstStepAtOrAfter(int ms, int fps) {
    long long step = static_cast<long long>(ms) * fps / 1000;
    while (step > 0 && StepTimeMs(step - 1, fps) >= ms) --step;
    while (StepTimeMs(step, fps) < ms) ++step;
    return step;
}

FrameSpan StretchFrames(int fromMs, int toMs, int endMs, int fps) {
    FrameSpan span;
    if (fps < 1) return span;
    span.first = FirstStepAtOrAfter(fromMs < 0 ? 0 : fromMs, fps);
    span.end = FirstStepAtOrAfter(toMs < endMs ? toMs : endMs, fps);
    if (span.end < span.first) span.end = span.first;
    return span;
}

FrameSpan PartFrames(FrameSpan stretch, int part, int parts) {
    FrameSpan span{stretch.first, stretch.first};
    const long long frames = stretch.end - stretch.first;
    if (parts < 1 || part < 1 || part > parts || frames < parts) return span;
    // Part k starts at floor((k - 1) * frames / parts): the borders of N parts are the same
    // wherever they are computed, and each part holds frames / parts frames, or one more.
    span.first = stretch.first + (part - 1) * frames / parts;
    span.end = stretch.first + part * frames / parts;
    return span;
}

bool ParsePartText(const std::string& text, int maxParts, int* part, int* parts, std::string* error) {
    const size_t slash = text.find('/');
    long k = 0, n = 0;
    if (slash == std::string::npos || !ParseWholeNumber(text.substr(0, slash), 1, maxParts, &k) ||
        !ParseWholeNumber(text.substr(slash + 1), 1, maxParts, &n)) {
        *error = "--part wants K/N, whole numbers with 1 <= K <= N <= " + std::to_string(maxParts) +
                 ", not \"" + text + "\"";
        return false;
    }
    if (k > n) {
        *error = "--part " + text + ": part " + std::to_string(k) + " of only " + std::to_string(n);
        return false;
    }
    *part = static_cast<int>(k);
    *parts = static_cast<int>(n);
    return true;
}
