// The window module's record and its error helper, shared by window.cpp (video system, window,
// context, message boxes) and canvas.cpp (the canvas, presenting, read-back).
#pragma once

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glext.h>

// Everything the window module owns. PlatformDestroyWindow releases the canvas, the context and
// the window and clears those parts; PlatformStopVideo also stops the video system. Whether the
// process runs headless, the entry points and the last error outlive both.
struct PlatformWindowState {
    struct {
        bool started;
        bool headless;
    } video;
    SDL_Window* window;
    SDL_GLContext context;
    // The framebuffer object the show draws into, and its size.
    struct {
        GLuint framebuffer;
        GLuint colour;
        GLuint depth;
        int width;
        int height;
    } canvas;
    // Framebuffer-object entry points are fetched from the context rather than linked: they are
    // not part of the OpenGL 1.x ABI that libGL guarantees.
    struct {
        PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
        PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
        PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
        PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
        PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
        PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
        PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
        PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
        PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
        PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
    } gl;
    char lastError[512];
    bool vsyncOff;  // --no-vsync: kept across window re-creation
};

extern PlatformWindowState Window;

// Keeps what failed (and the system's detail) for PlatformLastError.
void SetWindowError(const char* what, const char* detail);
