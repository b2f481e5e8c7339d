// Application shell: the window, its context, the startup sequence, the main loop.
#pragma once

extern bool IsActive;      // the window is not minimised
extern bool IsFullscreen;  // the window runs fullscreen, cursor hidden
extern bool KeyDown[256];  // by Windows virtual-key code

// The canvas size the window's show is drawn at, from the command line (SizeDefault unless set):
// taken up when the window is created and whenever it changes size.
struct SizeRequest;
void SetCanvasRequest(const SizeRequest& request);

// The heap stretch set aside on huge pages at startup, for the texture storage (about 50 MB at
// the show's sizes) and the rest of what the startup allocates.
constexpr unsigned long ShowHeapReserveBytes = 96ul << 20;

bool CreateDemoWindow(const char* title, int width, int height, int bits, bool fullscreen);
void DestroyDemoWindow();
// The viewport over the whole canvas and the show's perspective (in design units, 4:3).
void ResizeView(int width, int height);
// Gives the canvas of the running show a new size: the canvas size, the viewport and the glow's
// targets follow. False (nothing changed, PlatformLastError says why) when the size is refused.
bool ResizeCanvas(int width, int height);
void InitDemo();
// Records one window event in the shell state (KeyDown, IsActive, quit request).
// Returns false for a quit request.
struct PlatformEvent;
bool HandleWindowEvent(const PlatformEvent& event);
// Called at the end of every loop pass that found no message: releases keys let go meanwhile.
void FinishLoopPass();
enum WindowChoice { WindowAsk, WindowFullscreen, WindowWindowed };

// How the show runs, from the command line.
struct ShowSettings {
    WindowChoice window = WindowAsk;  // asking is the default
    bool loop = false;                // the end of the show starts it again from 0
    int startMs = 0;                  // music time to begin at, as a playthrough reaches it
    bool mute = false;                // silent, on the same clock
    bool vsync = true;
};

// The whole program: question, window, loop, shutdown. Returns the exit status: 0 when the show
// ended (its end, Escape, the window closed), 1 when the window or its context could not be made.
int DemoMain(const ShowSettings& settings);
