// The canvas: the picture in pixels, the design's 800x600 drawn at a scale k as (800k) x (600k).
//
// CurrentCanvas has one writer: the app layer, when it opens or resizes the canvas (the shell for
// the window, the headless show for the renderer), through SetCanvasSize. The viewport, the glow's
// targets, copies and quads, and every read-back follow it. Everything in design units (the
// perspective, the 640x480 overlay space, the models, the particles) does not depend on it.
#pragma once

#include <cmath>

#include "common/demo_types.h"

struct CanvasSize {
    int width;
    int height;
};

inline CanvasSize CurrentCanvas = {DesignWidth, DesignHeight};

inline void SetCanvasSize(CanvasSize size) { CurrentCanvas = size; }

// The canvas k times the design size, each side rounded to whole pixels (at least 2, so that the
// glow's half-size image has a pixel). k = 1 is the design size exactly.
inline CanvasSize CanvasAtScale(double k) {
    if (!(k > 0.0)) k = 0.0;
    if (k > 64.0) k = 64.0;
    double width = std::lround(DesignWidth * k);
    double height = std::lround(DesignHeight * k);
    return {width < 2 ? 2 : int(width), height < 2 ? 2 : int(height)};
}

// The scale of a canvas: its width over the design width.
inline double CanvasScale(CanvasSize size) { return double(size.width) / DesignWidth; }
