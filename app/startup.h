// The show's start-up, shared by the window and the headless canvas: the heap, the assets decoded
// on workers, the OpenGL defaults and the startup sequence, the view and the canvas size.
#pragma once

// The heap stretch set aside on huge pages at startup, for the texture storage (about 50 MB at
// the show's sizes) and the rest of what the startup allocates.
constexpr unsigned long ShowHeapReserveBytes = 96ul << 20;

// Sets the heap reserve aside; first thing of a start-up, before any worker allocates.
void TuneShowHeap();
// Starts decoding the pictures, the track and the models on worker threads, so that they are ready
// when InitDemo takes them up (every OpenGL call stays on the calling thread).
void PrepareShowAssets();
// A start-up that stops before InitDemo: the workers are waited for and what they made released.
void AbandonShowStartup();

// The viewport over the whole canvas and the show's perspective (in design units, 4:3).
void ResizeView(int width, int height);
// Gives the canvas of the running show a new size: the canvas size, the viewport and the glow's
// targets follow. False (nothing changed, PlatformLastError says why) when the size is refused.
bool ResizeCanvas(int width, int height);
// OpenGL defaults, then the startup operations in their fixed order. Needs a current context.
void InitDemo();
