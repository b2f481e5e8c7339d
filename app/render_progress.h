// demo-render's progress line while it renders, and the figures of its summary.
#pragma once

#include <string>

// Starts the clock of a render and looks where stderr goes (a terminal or not).
void StartProgress();
// After each frame: the show time reached, the share of the frames done, the frame rate and the
// time left. A terminal gets one line rewritten four times a second; anything else a line every
// five seconds.
void ShowProgress(int showMs, long long done, long long total);
// Ends a self-updating line on the terminal, before anything else is written to stderr.
void EndProgressLine();
// Seconds since StartProgress.
double SecondsRendering();

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(double seconds);
// "N bytes", "N.N kB", "N.N MB" or "N.NN GB" (powers of 1000).
std::string ByteSize(long long bytes);
// The size of a file in bytes; 0 when it cannot be looked at.
long long FileSize(const std::string& path);
