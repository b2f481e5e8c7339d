// The page the web build runs in: its events, the browser's frame loop and the sound the browser
// lets play. Web build only (platform/web/page.cpp); the page's side is web/show.js.
#pragma once

// Calls Module.zuvEvent(name, detail) where the page defines it ('ready', 'started', 'drawn',
// 'ended', 'error', 'muted'); the text goes to stderr as well for 'error' and 'muted'.
void PlatformPageEvent(const char* name, const char* detail);
void PlatformPageEventNumber(const char* name, double detail);

// Calls pass once per display frame of the browser (requestAnimationFrame) until it returns false;
// never returns to the caller (main's stack stays, the program lives on in the browser's loop).
void PlatformRunFrameLoop(bool (*pass)());

// Whether the browser plays the sound device's output: its audio context runs. False without a
// device or while the page's autoplay rule holds the context suspended.
bool PlatformSoundPlaying();
// The sound device given up for the silent clock, which runs on from the position heard now: for a
// browser that will not play the sound (the show goes on muted, on time).
void PlatformSoundKeepClockSilent();
