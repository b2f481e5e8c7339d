// Headless playthrough: the show drawn into the canvas without a window or sound device.
// Used by demo-render, by the show's --start and --loop, and by tests that look at frames.
#pragma once

// The first clock value at which RenderFrame ends the show (122.3 s).
constexpr int ShowEndMs = 122300;
// Frame rate of the canonical playthrough that --start and the frames of --at are stepped at.
constexpr int PlaythroughFps = 60;

// Offscreen canvas and context, the music on the manual clock, then the startup sequence.
bool OpenHeadlessShow();
// Back to 0 ms as a fresh run starts: beat tracker and spectrum cleared, the random generator
// restarted and the particle cloud seeded from it again.
void RestartPlaythrough();
// Restarts the playthrough and steps it at fps frames per second up to ms, as a playthrough from
// 0 reaches it: on every step before ms the clock is set (whole ms) and the beat tracker and the
// spectrum move on; the last step before ms is drawn in full (so the OpenGL state carried between
// frames is that of a playthrough). The clock is then set to ms; the next RenderFrame draws the
// frame at ms exactly as the playthrough draws it.
void StepPlaythroughTo(int ms, int fps);
// Clock of step k at fps frames per second, in whole milliseconds.
int StepTimeMs(long long step, int fps);

// Renders the frame at ms as a playthrough from 0 reaches it (StepPlaythroughTo, then the frame).
// The same ms and fps always give the same frame. Returns what RenderFrame returned.
bool RenderShowAt(int ms, int fps = PlaythroughFps);

// Draws the frame at ms as the next frame of the running playthrough (no stepping, no restart):
// for frame-by-frame output such as a video. Returns what RenderFrame returned.
bool RenderNextShowFrame(int ms);
