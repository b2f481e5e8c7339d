// Headless show: the show started in an offscreen canvas, without a window or sound device, for
// demo-render and the tests that look at frames (which then draw it through app/playthrough.h).
#pragma once

#include "common/demo_types.h"

// Offscreen canvas of the given size and context, the music on the manual clock, then the startup
// sequence and a fresh playthrough. ResizeCanvas (app/startup.h) changes the canvas size later.
bool OpenHeadlessShow(int canvasWidth = DesignWidth, int canvasHeight = DesignHeight);
