// The canvas size that holds the display's rate: a fraction of the canvas that fills the window,
// chosen from the frame times measured, one rule for the desktop's window and the browser's page.
// On a software renderer it starts at about the design size's area (800x600), on a GPU at the
// window's own pixels; a frame rate below the display's steps it down, a rate held for a while
// steps it up again, up to the window's pixels, not above a size that was too slow for a while, and
// no further down than a step that gained nothing.
#pragma once

#include "common/canvas.h"

// A new window: the level to start at, for a software renderer or not, and the window's canvas.
void StartCanvasPace(bool softwareRenderer, CanvasSize full);
// One frame drawn while playing: its interval from the frame before and the display's interval.
// True when the canvas size should change (PacedCanvas then gives the new one).
bool NoteCanvasPaceFrame(double intervalMs, double displayIntervalMs);
// The window's full canvas scaled to the level chosen, its shape kept.
CanvasSize PacedCanvas(CanvasSize full);
