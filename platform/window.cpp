// The video system, the window and its OpenGL context, and message boxes, on SDL2.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/window_internal.h"

PlatformWindowState Window;

static const int ConnectAttempts = 5;
static const Uint32 ConnectRetryMs = 200;

void SetWindowError(const char* what, const char* detail) {
    std::snprintf(Window.lastError, sizeof Window.lastError, "%s%s%s", what, detail && *detail ? ": " : "",
                  detail ? detail : "");
}

const char* PlatformLastError() { return Window.lastError; }

PlatformAnswer PlatformMessageBox(const char* text, const char* caption, PlatformButtons buttons,
                                  PlatformIcon icon) {
    if (icon != PlatformIconQuestion) std::fprintf(stderr, "%s: %s\n", caption, text);

    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == PlatformIconWarning) flags = SDL_MESSAGEBOX_WARNING;
    if (icon == PlatformIconError) flags = SDL_MESSAGEBOX_ERROR;

    SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PlatformAnswerOk,
         "OK"},
    };
    // SDL lays buttons out in the order given; Yes first, as a person expects.
    SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PlatformAnswerYes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PlatformAnswerNo, "No"},
    };
    SDL_MessageBoxData data;
    std::memset(&data, 0, sizeof data);
    data.flags = flags;
    data.window = nullptr;
    data.title = caption;
    data.message = text;
    if (buttons == PlatformButtonsYesNo) {
        data.numbuttons = 2;
        data.buttons = yesNoButtons;
    } else {
        data.numbuttons = 1;
        data.buttons = okButton;
    }
    // Without a display SDL would try a helper program that may not exist; a headless process
    // has nobody to ask anyway.
    if (Window.video.headless) return PlatformAnswerNone;
    // An X server under load now and then drops a connection as it is made; a box that could
    // not be shown is tried again before giving up (without a display it fails at once anyway).
    for (int attempt = 0; attempt < ConnectAttempts; ++attempt) {
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) == 0) {
            return pressed < 0 ? PlatformAnswerNone : static_cast<PlatformAnswer>(pressed);
        }
        if (!std::getenv("DISPLAY")) break;
        SDL_Delay(ConnectRetryMs);
    }
    return PlatformAnswerNone;
}

bool PlatformStartVideo(bool headless) {
    if (Window.video.started) return true;
    if (headless) {
#ifndef _WIN32
        // The offscreen driver renders through EGL without any display server. On Windows it has
        // no OpenGL: there the default driver's hidden window carries the context and the canvas.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
#endif
        // SDL would turn the signals into a quit event that a program without a window never
        // reads; the renderer handles them itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    for (int attempt = 0;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SetWindowError("cannot start the video system", SDL_GetError());
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        bool invisible =
            driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        if (headless || !invisible) break;
        // SDL falls back to an invisible driver when it cannot reach a display: a show nobody
        // can see must not run. A display that is there may have dropped the connection as it
        // was made (an X server under load does that now and then), so try it again first.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            SetWindowError("no display available", "set DISPLAY to an X server");
            return false;
        }
        if (attempt + 1 >= ConnectAttempts) {
            SetWindowError("cannot connect to the display", std::getenv("DISPLAY"));
            return false;
        }
        SDL_Delay(ConnectRetryMs);
    }
    Window.video.started = true;
    Window.video.headless = headless;
    return true;
}

void PlatformStopVideo() {
    PlatformDestroyWindow();
    if (Window.video.started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Window.video.started = false;
}

bool PlatformEnterFullscreenMode() {
    // Fullscreen is the desktop's own mode: no mode switch, only a display to cover.
    if (!PlatformStartVideo(false)) return false;
    SDL_DisplayMode mode;
    return SDL_GetNumVideoDisplays() > 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0;
}

void PlatformLeaveFullscreenMode() {
    // Nothing to restore: the desktop mode was never changed.
}

bool PlatformCreateWindow(const char* title, int width, int height, bool fullscreen) {
    if (!PlatformStartVideo(false)) return false;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    int x = 0, y = 0;
    if (fullscreen) {
        // Created at the display's size as well, so that the window covers the screen even
        // where no window manager acts on the fullscreen request.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0) {
            x = bounds.x;
            y = bounds.y;
            width = bounds.w;
            height = bounds.h;
        }
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    } else {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    Window.window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!Window.window) {
        SetWindowError("cannot create the window", SDL_GetError());
        return false;
    }
    return true;
}

static bool HasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    size_t length = std::strlen(name);
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += length) {
        bool startOk = p == all || p[-1] == ' ';
        bool endOk = p[length] == ' ' || p[length] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

template <typename T>
static bool Load(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *slot != nullptr;
}

PlatformContextResult PlatformCreateContext() {
    if (!Window.window) {
        SetWindowError("no window", nullptr);
        return PlatformContextFailed;
    }
    Window.context = SDL_GL_CreateContext(Window.window);
    if (!Window.context) {
        SetWindowError("cannot create the OpenGL context", SDL_GetError());
        return PlatformContextFailed;
    }
    // The checks need the context current; PlatformMakeCurrent makes it current again.
    SDL_GL_MakeCurrent(Window.window, Window.context);
    int major = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version) major = std::atoi(version);
    bool haveFbo = major >= 3 || HasExtension("GL_ARB_framebuffer_object");
    bool haveRect = major >= 3 || HasExtension("GL_ARB_texture_rectangle") ||
                    HasExtension("GL_NV_texture_rectangle") || HasExtension("GL_EXT_texture_rectangle");
    bool loaded = Load(&Window.gl.genFramebuffers, "glGenFramebuffers") &&
                  Load(&Window.gl.deleteFramebuffers, "glDeleteFramebuffers") &&
                  Load(&Window.gl.bindFramebuffer, "glBindFramebuffer") &&
                  Load(&Window.gl.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
                  Load(&Window.gl.checkFramebufferStatus, "glCheckFramebufferStatus") &&
                  Load(&Window.gl.genRenderbuffers, "glGenRenderbuffers") &&
                  Load(&Window.gl.deleteRenderbuffers, "glDeleteRenderbuffers") &&
                  Load(&Window.gl.bindRenderbuffer, "glBindRenderbuffer") &&
                  Load(&Window.gl.renderbufferStorage, "glRenderbufferStorage") &&
                  Load(&Window.gl.blitFramebuffer, "glBlitFramebuffer");
    if (!haveFbo || !haveRect || !loaded) {
        SetWindowError("the OpenGL driver lacks framebuffer objects or rectangle textures",
                       version ? version : "no version");
        SDL_GL_MakeCurrent(Window.window, nullptr);
        SDL_GL_DeleteContext(Window.context);
        Window.context = nullptr;
        return PlatformContextMissingFeatures;
    }
    return PlatformContextOk;
}

void PlatformSetVsync(bool on) {
    Window.vsyncOff = !on;
    if (Window.context && SDL_GL_GetCurrentContext() == Window.context) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void PlatformShowWindow() {
    if (!Window.window) return;
    SDL_ShowWindow(Window.window);
    SDL_RaiseWindow(Window.window);
}

void PlatformDrawableSize(int* width, int* height) {
    *width = *height = 0;
    if (Window.window) SDL_GL_GetDrawableSize(Window.window, width, height);
}

void PlatformShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void PlatformDestroyWindow() {
    if (Window.context) {
        SDL_GL_MakeCurrent(Window.window, Window.context);
        if (Window.canvas.framebuffer) {
            Window.gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
            Window.gl.deleteFramebuffers(1, &Window.canvas.framebuffer);
            Window.gl.deleteRenderbuffers(1, &Window.canvas.colour);
            Window.gl.deleteRenderbuffers(1, &Window.canvas.depth);
        }
        SDL_GL_MakeCurrent(Window.window, nullptr);
        SDL_GL_DeleteContext(Window.context);
    }
    if (Window.window) SDL_DestroyWindow(Window.window);
    Window.canvas = {};
    Window.context = nullptr;
    Window.window = nullptr;
}

bool PlatformOpenHeadless(int canvasWidth, int canvasHeight) {
    if (Window.context) return true;
    if (!PlatformStartVideo(true)) return false;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    Window.window =
        SDL_CreateWindow("...", 0, 0, canvasWidth, canvasHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!Window.window) {
        SetWindowError("cannot create the offscreen window", SDL_GetError());
        return false;
    }
    if (PlatformCreateContext() != PlatformContextOk) return false;
    return PlatformMakeCurrent(canvasWidth, canvasHeight);
}
