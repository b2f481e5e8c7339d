// Platform layer: window, OpenGL context, the canvas, presentation, input and message boxes.
// Nothing above this layer includes SDL.
//
// The show always draws into the canvas, a framebuffer object of the size asked for (RGBA8 colour,
// 24-bit depth) that stands in for the back buffer: it stays bound for drawing and reading, so
// glCopyTexImage2D and glReadPixels see the canvas. Presenting scales it into the window with its
// 4:3 shape kept and swaps.
#pragma once

#include <cstddef>

#include "common/band.h"

enum PlatformButtons { PlatformButtonsOk, PlatformButtonsYesNo };
enum PlatformIcon { PlatformIconInformation, PlatformIconWarning, PlatformIconError, PlatformIconQuestion };
enum PlatformAnswer { PlatformAnswerNone, PlatformAnswerOk, PlatformAnswerYes, PlatformAnswerNo };

// A modal message box without an owner window. The text is also written to stderr, so that a run
// without a display still says what happened. Returns PlatformAnswerNone when no box can be shown.
PlatformAnswer PlatformMessageBox(const char* text, const char* caption, PlatformButtons buttons,
                                  PlatformIcon icon);

// Shows an error that ends the program before the show plays (the caller has written the same
// text on stderr) where stderr is seen nowhere: on Windows, where the show is a GUI program, in an
// error box, returning once it is answered. Elsewhere stderr reaches the person, and it does nothing.
void PlatformShowStartupError(const char* text);

// Starts the video system once per process. Headless uses the invisible offscreen driver (for the
// renderer and the tests); otherwise a real display is required and false is returned without one.
// Headless leaves SIGINT and SIGTERM to the program; with a display they close the window.
bool PlatformStartVideo(bool headless);
void PlatformStopVideo();

// Whether the desktop can take a fullscreen window (stands in for the display-mode change).
bool PlatformEnterFullscreenMode();
void PlatformLeaveFullscreenMode();

bool PlatformCreateWindow(const char* title, int width, int height, bool fullscreen);
enum PlatformContextResult { PlatformContextOk, PlatformContextFailed, PlatformContextMissingFeatures };
// Creates the OpenGL context (compatibility profile) and checks for framebuffer objects and
// rectangle textures. On failure PlatformLastError() says why.
PlatformContextResult PlatformCreateContext();
// Makes the context current and creates the canvas (the canvas stays bound from here on).
bool PlatformMakeCurrent(int canvasWidth, int canvasHeight);
// Whether presenting waits for the display's refresh (the default, where the driver offers it).
// Holds for every context made current from here on, and for the current one.
void PlatformSetVsync(bool on);
// Gives the canvas a new size; its contents are undefined until drawn. False (with
// PlatformLastError) when the size is beyond the limits or the driver cannot store it.
bool PlatformResizeCanvas(int canvasWidth, int canvasHeight);
// The largest canvas the current context takes: the smallest of its renderbuffer, rectangle-texture
// and viewport limits on each axis. False (and zeros) without a context.
bool PlatformCanvasLimits(int* maxWidth, int* maxHeight);
void PlatformShowWindow();
// The window's drawable size in pixels (HiDPI included); zeros without a window.
void PlatformDrawableSize(int* width, int* height);
void PlatformShowCursor(bool shown);
// Releases canvas, context and window; safe to call with any of them absent.
void PlatformDestroyWindow();
const char* PlatformLastError();

// The window drawn at this fraction (0 to 1] of its pixels and stretched to its size by the system
// where that costs next to nothing: in a browser the page's compositor scales the canvas element,
// so a smaller canvas need not be presented into a drawable of the window's full size. The
// desktop draws at the window's pixels whatever the fraction. PlatformDrawableSize still gives the
// window's full pixels.
void PlatformSetDrawableScale(double scale);

// Presents the canvas: the canvas rows `shown` (counted from the bottom; the band between the
// bars, BandRows) scaled into the window as PlaceCanvasInWindow places them, every other window
// row black; swap; canvas bound again.
void PlatformPresent(RowSpan shown);
// How long after PlatformPresent returns the presented frame reaches the screen, where the
// platform knows it to come later: 0 on the desktop (the swap hands the frame on as it returns);
// in a browser, the page's own delay from drawing to the screen (the frame is drawn in an
// animation frame and shown after the browser's compositing).
double PlatformScreenDelayMs();
// Whether the context draws on the CPU (Mesa's llvmpipe or softpipe; in a browser, SwiftShader or
// such behind WebGL), and the renderer's name. Need the context current.
bool PlatformRendererIsSoftware();
const char* PlatformRendererName();
// The display's frame interval in ms: its refresh rate where the system reports one (the
// browser's shortest recent animation-frame interval on the web), else 60 Hz's.
double PlatformDisplayIntervalMs();

// Reads the canvas as 8-bit RGBA, top row first. rgba holds width * height * 4 bytes.
bool PlatformReadCanvas(unsigned char* rgba, int width, int height);
// Reads rows [firstRow, firstRow + rows) of the canvas, counted from the top, as 8-bit RGBA, top
// row first. rgba holds width * rows * 4 bytes. False for rows outside the canvas.
bool PlatformReadCanvasRows(unsigned char* rgba, int width, int height, int firstRow, int rows);

// All of the above at once for programs without a window: offscreen video, an invisible window,
// a context and a canvas of the given size, made current.
bool PlatformOpenHeadless(int canvasWidth, int canvasHeight);

enum PlatformEventType {
    PlatformEventNone,
    PlatformEventQuit,     // the window was closed
    PlatformEventKeyDown,  // key: Windows virtual-key code; repeats while held
    PlatformEventKeyUp,
    PlatformEventMinimized,
    PlatformEventRestored,
    PlatformEventResized,  // width, height: the window's drawable size
};

struct PlatformEvent {
    PlatformEventType type;
    int key;
    int width, height;
};

// Takes the next waiting event without blocking; false when none is waiting.
bool PlatformPollEvent(PlatformEvent* event);

// Maps a key of the window system to its Windows virtual-key code, 0 when it has none.
// (The argument is the SDL keycode; exposed for tests.)
int PlatformVirtualKey(int sdlKeycode);
