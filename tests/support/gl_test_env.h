// Test helpers for code that needs an OpenGL context and the canvas.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "common/demo_types.h"

// Opens the offscreen context and canvas once per test binary; later calls reuse it.
inline bool OpenTestCanvas() {
    static bool ok = PlatformOpenHeadless(DesignWidth, DesignHeight);
    return ok;
}

// The canvas as RGBA, top row first.
inline std::vector<unsigned char> ReadTestCanvas() {
    std::vector<unsigned char> rgba(DesignWidth * DesignHeight * 4);
    PlatformReadCanvas(rgba.data(), DesignWidth, DesignHeight);
    return rgba;
}

// Pixel (x, y) of a canvas read by ReadTestCanvas, y counted from the top row.
inline const unsigned char* CanvasPixel(const std::vector<unsigned char>& rgba, int x, int y) {
    return &rgba[(static_cast<size_t>(y) * DesignWidth + x) * 4];
}
