// Application shell: the window, its context, the startup sequence, the main loop.
#pragma once

extern bool IsActive;       // the window is not minimised
extern bool IsFullscreen;   // the window runs fullscreen, cursor hidden
extern bool KeyDown[256];   // by Windows virtual-key code

bool CreateDemoWindow(const char* title, int width, int height, int bits, bool fullscreen);
void DestroyDemoWindow();
void ResizeView(int width, int height);
void InitDemo();
// Records one window event in the shell state (KeyDown, IsActive, quit request).
// Returns false for a quit request.
struct PlatformEvent;
bool HandleWindowEvent(const PlatformEvent& event);
// Called at the end of every loop pass that found no message: releases keys let go meanwhile.
void FinishLoopPass();
// The whole program: question, window, loop, shutdown. Returns the exit status.
int DemoMain();
