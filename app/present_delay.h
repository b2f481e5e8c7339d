// How long a frame of the show takes from the clock's read to reaching the screen, learned from the
// frames just drawn, so that each frame can be drawn for the music heard when it is shown.
#pragma once

// One frame's time from the clock's read (the start of RenderFrame) until its picture reaches the
// screen: its present returned, plus the platform's delay after that (PlatformScreenDelayMs).
void NotePresentDelay(double ms);
// Forgets what was learned (a new window, the show resumed): the next frames learn it again.
void ForgetPresentDelays();
// The median of the last frames' delays in whole milliseconds; 0 before any.
int ExpectedPresentDelayMs();
