// Headless playthrough: the show drawn into the canvas without a window or sound device.
// Used by demo-render and by tests that look at frames.
#pragma once

// Offscreen canvas and context, the music on the manual clock, then the startup sequence.
bool OpenHeadlessShow();
// Back to 0 ms with a fresh beat tracker and spectrum.
void RestartPlaythrough();
// Renders the frame at ms as a playthrough from 0 reaches it: the playthrough is restarted and
// stepped at fps frames per second (the clock at whole ms, AdvanceBeat and CaptureSpectrum on every
// step); the step before ms is drawn (so the OpenGL state carried between frames is that of a
// playthrough), then the frame at ms. The same ms and fps always give the same frame.
// Returns what RenderFrame returned for the frame at ms.
bool RenderShowAt(int ms, int fps = 60);

// Draws the frame at ms as the next frame of the running playthrough (no stepping, no restart):
// for frame-by-frame output such as a video. Returns what RenderFrame returned.
bool RenderNextShowFrame(int ms);
