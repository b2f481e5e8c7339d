// The playthrough: the show stepped on the music clock from 0 as a run of it reaches each instant,
// and frames drawn at chosen instants. Used by the show's --start and --loop, by demo-render and
// by the tests and benchmarks that look at frames. Needs the show started (app/startup.h).
#pragma once

#include <functional>
#include <vector>

// Frame rate of the canonical playthrough that --start and the frames of --at are stepped at.
constexpr int PlaythroughFps = 60;

// Back to 0 ms as a fresh run starts: beat tracker and spectrum cleared, the random generator
// restarted and the particle cloud seeded from it again.
void RestartPlaythrough();

// A playthrough is stepped at fps frames per second: step k is at StepTimeMs(k, fps), and every
// step sets the clock (whole ms) and moves the beat tracker and the spectrum on, as a drawn frame
// does.
//
// Steps the playthrough up to the last step before ms, so that the next RenderFrame draws the frame
// at ms exactly as a playthrough from 0 draws it; the clock is then set to ms. The playthrough goes
// on from where an earlier call (or RenderShowInstants) left it when it can, and restarts from 0
// when it is already past that point, on another fps, or its state was changed by anything else.
// With drawLastStep the last step before ms is drawn in full, which leaves the OpenGL state the
// frame at ms finds; without it nothing is drawn.
void StepPlaythroughTo(int ms, int fps, bool drawLastStep = true);
// Clock of step k at fps frames per second, in whole milliseconds.
int StepTimeMs(long long step, int fps);

// Renders the frame at ms as a playthrough from 0 reaches it (restart, StepPlaythroughTo, then the
// frame). The same ms and fps always give the same frame. Returns what RenderFrame returned.
bool RenderShowAt(int ms, int fps = PlaythroughFps);

// Renders each of the instants (ms, any order, repeats allowed) exactly as RenderShowAt renders it,
// in one playthrough: each distinct instant is drawn once, in ascending order, and frameDone is
// called with the frame in the canvas and what RenderFrame returned. Stops when frameDone returns
// false; returns false then, true otherwise.
bool RenderShowInstants(std::vector<int> times, int fps,
                        const std::function<bool(int ms, bool showGoesOn)>& frameDone);

// Draws the frame at ms as the next frame of the running playthrough (no stepping, no restart):
// for frame-by-frame output such as a video. Returns what RenderFrame returned.
bool RenderNextShowFrame(int ms);
