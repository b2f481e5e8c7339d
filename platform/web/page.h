// The page the web build runs in: its events, the browser's frame loop and the delay of its
// frames to the screen. Web build only (platform/web/page.cpp); the page's side is web/show.js.
#pragma once

// Calls Module.zuvEvent(name, detail) where the page defines it ('ready', 'started', 'drawn',
// 'ended', 'error', 'muted'); the text goes to stderr as well for 'error' and 'muted'.
void PlatformPageEvent(const char* name, const char* detail);
void PlatformPageEventNumber(const char* name, double detail);

// Calls pass once per display frame of the browser (requestAnimationFrame) until it returns false;
// never returns to the caller (main's stack stays, the program lives on in the browser's loop).
void PlatformRunFrameLoop(bool (*pass)());

// How long from now until the frame drawn in this animation frame is on the screen: the frame's
// time plus the browser's delay from drawing to the screen, learned from its reports.
double PlatformPageScreenDelayMs();
// The display's frame interval as the browser's animation frames show it: the shortest interval
// seen, let go slowly (a frame the page was late for comes later, never sooner); 60 Hz's before any.
double PlatformPageFrameIntervalMs();
