// The video system, the window and its OpenGL context, message boxes, and the canvas the show
// draws into (a framebuffer object): presenting it in the window and reading it back; on SDL2.
#include <SDL.h>

#include "common/opengl.h"
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/band.h"
#include "platform/platform.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/web/page.h"
#endif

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

static PlatformWindowState Window;

static const int ConnectAttempts = 5;
static const Uint32 ConnectRetryMs = 200;

// Keeps what failed (and the system's detail) for PlatformLastError.
static void SetWindowError(const char* what, const char* detail) {
    std::snprintf(Window.lastError, sizeof Window.lastError, "%s%s%s", what, detail && *detail ? ": " : "",
                  detail ? detail : "");
}

const char* PlatformLastError() { return Window.lastError; }

#ifndef __EMSCRIPTEN__
// The box alone, without the copy on stderr.
static PlatformAnswer ShowMessageBox(const char* text, const char* caption, PlatformButtons buttons,
                                     PlatformIcon icon) {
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
#endif

PlatformAnswer PlatformMessageBox(const char* text, const char* caption, PlatformButtons buttons,
                                  PlatformIcon icon) {
#ifdef __EMSCRIPTEN__
    // In a browser the page shows it (and asks its own questions).
    (void)buttons;
    if (icon != PlatformIconQuestion) PlatformPageEvent("error", text);
    (void)caption;
    return PlatformAnswerNone;
#else
    if (icon != PlatformIconQuestion) std::fprintf(stderr, "%s: %s\n", caption, text);
    return ShowMessageBox(text, caption, buttons, icon);
#endif
}

void PlatformShowStartupError(const char* text) {
#ifdef _WIN32
    ShowMessageBox(text, "ERROR", PlatformButtonsOk, PlatformIconError);
#else
    (void)text;
#endif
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
#ifdef __EMSCRIPTEN__
    // The page hands the show its keys itself (web/show.js): a key meant for the page's own
    // buttons, Tab among them, must not reach the show, and the page's keys are not cancelled.
    // SDL listens on an element of the page that never has the focus (web/index.html).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#sdl-keys");
#endif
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
#ifdef __EMSCRIPTEN__
    // A WebGL 2 context, over which Emscripten's emulation gives the show its OpenGL. Its own
    // drawing buffer needs no depth: the show draws into its canvas, which has its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
#endif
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
#ifdef __EMSCRIPTEN__
    // The canvas follows the page's size for it in device pixels.
    flags |= SDL_WINDOW_ALLOW_HIGHDPI;
#endif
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

#ifdef __EMSCRIPTEN__
// The page's canvas element: its size on the page in device pixels (the window's pixels), whatever
// its backing store holds.
static void PageCanvasPixels(int* width, int* height) {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio();
    *width = int(std::lround(cssWidth * ratio));
    *height = int(std::lround(cssHeight * ratio));
}
#endif

void PlatformDrawableSize(int* width, int* height) {
    *width = *height = 0;
    if (!Window.window) return;
#ifdef __EMSCRIPTEN__
    PageCanvasPixels(width, height);
    if (*width > 0 && *height > 0) return;
#endif
    SDL_GL_GetDrawableSize(Window.window, width, height);
}

void PlatformSetDrawableScale(double scale) {
#ifdef __EMSCRIPTEN__
    if (!Window.window || !(scale > 0.0)) return;
    if (scale > 1.0) scale = 1.0;
    int width = 0, height = 0;
    PageCanvasPixels(&width, &height);
    if (width < 1 || height < 1) return;
    const int backingWidth = std::max(1, int(std::lround(width * scale)));
    const int backingHeight = std::max(1, int(std::lround(height * scale)));
    int nowWidth = 0, nowHeight = 0;
    emscripten_get_canvas_element_size("#canvas", &nowWidth, &nowHeight);
    if (nowWidth != backingWidth || nowHeight != backingHeight)
        emscripten_set_canvas_element_size("#canvas", backingWidth, backingHeight);
#else
    (void)scale;
#endif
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

// The canvas.

// Gives the canvas's colour and depth renderbuffers the size asked for; the canvas stays bound.
static bool StoreCanvas(int canvasWidth, int canvasHeight) {
    int maxWidth = 0, maxHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    if (canvasWidth < 1 || canvasHeight < 1 || canvasWidth > maxWidth || canvasHeight > maxHeight) {
        char detail[128];
        std::snprintf(detail, sizeof detail, "%dx%d asked for, this OpenGL takes at most %dx%d", canvasWidth,
                      canvasHeight, maxWidth, maxHeight);
        SetWindowError("cannot create the canvas", detail);
        return false;
    }
    auto& gl = Window.gl;
    auto& canvas = Window.canvas;
    while (glGetError() != GL_NO_ERROR) {
    }
    gl.bindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, canvas.colour);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, canvasWidth, canvasHeight);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, canvas.colour);
    gl.bindRenderbuffer(GL_RENDERBUFFER, canvas.depth);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, canvasWidth, canvasHeight);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, canvas.depth);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    bool outOfMemory = glGetError() == GL_OUT_OF_MEMORY;
    if (outOfMemory || gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        char detail[128];
        std::snprintf(detail, sizeof detail, "%dx%d: %s", canvasWidth, canvasHeight,
                      outOfMemory ? "out of graphics memory" : "framebuffer incomplete");
        SetWindowError("cannot create the canvas", detail);
        return false;
    }
    canvas.width = canvasWidth;
    canvas.height = canvasHeight;
    return true;
}

bool PlatformMakeCurrent(int canvasWidth, int canvasHeight) {
    if (!Window.context || SDL_GL_MakeCurrent(Window.window, Window.context) != 0) {
        SetWindowError("cannot make the OpenGL context current", SDL_GetError());
        return false;
    }
    // Vsync where the driver offers it (unless turned off); presenting stays unthrottled elsewhere.
    SDL_GL_SetSwapInterval(Window.vsyncOff ? 0 : 1);

    auto& gl = Window.gl;
    auto& canvas = Window.canvas;
    gl.genFramebuffers(1, &canvas.framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
    gl.genRenderbuffers(1, &canvas.colour);
    gl.genRenderbuffers(1, &canvas.depth);
    if (!StoreCanvas(canvasWidth, canvasHeight)) return false;
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

bool PlatformResizeCanvas(int canvasWidth, int canvasHeight) {
    if (!Window.context || !Window.canvas.framebuffer) {
        SetWindowError("no canvas to resize", nullptr);
        return false;
    }
    if (canvasWidth == Window.canvas.width && canvasHeight == Window.canvas.height) return true;
    const int oldWidth = Window.canvas.width, oldHeight = Window.canvas.height;
    if (StoreCanvas(canvasWidth, canvasHeight)) return true;
    // Keep the canvas usable at its old size, and the message of the refusal.
    char refusal[sizeof Window.lastError];
    std::memcpy(refusal, Window.lastError, sizeof refusal);
    StoreCanvas(oldWidth, oldHeight);
    std::memcpy(Window.lastError, refusal, sizeof refusal);
    return false;
}

bool PlatformCanvasLimits(int* maxWidth, int* maxHeight) {
    *maxWidth = *maxHeight = 0;
    if (!Window.context) return false;
    GLint renderbuffer = 0, rectangle = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &rectangle);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int common = renderbuffer < rectangle ? renderbuffer : rectangle;
    *maxWidth = common < viewport[0] ? common : viewport[0];
    *maxHeight = common < viewport[1] ? common : viewport[1];
    return *maxWidth > 0 && *maxHeight > 0;
}

double PlatformScreenDelayMs() {
#ifdef __EMSCRIPTEN__
    return PlatformPageScreenDelayMs();
#else
    return 0.0;
#endif
}

#ifdef __EMSCRIPTEN__
// WebGL names itself "WebKit WebGL"; the renderer behind it is told by WEBGL_debug_renderer_info
// where the browser offers it.
// JavaScript, which clang-format would take for C++ (=== becomes == =).
// clang-format off
EM_JS(int, ZuvUnmaskedRenderer, (char* text, int size), {
    var name = '';
    try {
        var gl = Module['canvas'].getContext('webgl2');
        var info = gl && gl.getExtension('WEBGL_debug_renderer_info');
        name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    } catch (e) {
        name = '';
    }
    stringToUTF8(name, text, size);
    return name.length;
});
// clang-format on
#endif

const char* PlatformRendererName() {
    static char name[256];
#ifdef __EMSCRIPTEN__
    if (ZuvUnmaskedRenderer(name, int(sizeof name)) > 0) return name;
#endif
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(name, sizeof name, "%s", renderer ? renderer : "unknown");
    return name;
}

bool PlatformRendererIsSoftware() {
    const char* name = PlatformRendererName();
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "SwiftShader");
}

double PlatformDisplayIntervalMs() {
#ifdef __EMSCRIPTEN__
    return PlatformPageFrameIntervalMs();
#else
    SDL_DisplayMode mode;
    const int display = Window.window ? SDL_GetWindowDisplayIndex(Window.window) : 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return 1000.0 / mode.refresh_rate;
    return 1000.0 / 60.0;
#endif
}

void PlatformPresent(RowSpan shown) {
    if (!Window.window || !Window.context || !Window.canvas.framebuffer) return;
    int windowWidth = 0, windowHeight = 0;
#ifdef __EMSCRIPTEN__
    // The canvas element's drawing buffer, which PlatformSetDrawableScale may have made smaller
    // than the window (SDL keeps the window's own size).
    emscripten_get_canvas_element_size("#canvas", &windowWidth, &windowHeight);
#else
    SDL_GL_GetDrawableSize(Window.window, &windowWidth, &windowHeight);
#endif
    const int canvasWidth = Window.canvas.width, canvasHeight = Window.canvas.height;
    const WindowPlacement place =
        PlaceCanvasInWindow(canvasWidth, canvasHeight, shown, windowWidth, windowHeight);

    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    GLint scissorBox[4];
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    Window.gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Window.gl.bindFramebuffer(GL_READ_FRAMEBUFFER, Window.canvas.framebuffer);
    if (place.rows.end > place.rows.first) {
        glScissor(0, place.rows.first, windowWidth, place.rows.end - place.rows.first);
        glEnable(GL_SCISSOR_TEST);
        Window.gl.blitFramebuffer(0, 0, canvasWidth, canvasHeight, place.x, place.y, place.x + place.width,
                                  place.y + place.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glDisable(GL_SCISSOR_TEST);
    }
    SDL_GL_SwapWindow(Window.window);
    Window.gl.bindFramebuffer(GL_FRAMEBUFFER, Window.canvas.framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

bool PlatformReadCanvasRows(unsigned char* rgba, int width, int height, int firstRow, int rows) {
    if (!Window.context || !Window.canvas.framebuffer || width != Window.canvas.width ||
        height != Window.canvas.height || firstRow < 0 || rows < 1 || rows > height - firstRow)
        return false;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    // OpenGL counts rows from the bottom.
    glReadPixels(0, height - firstRow - rows, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // OpenGL reads bottom row first; callers want the top row first.
    size_t rowBytes = static_cast<size_t>(width) * 4;
    unsigned char* swap = static_cast<unsigned char*>(std::malloc(rowBytes));
    if (!swap) return false;
    for (int y = 0; y < rows / 2; ++y) {
        unsigned char* top = rgba + y * rowBytes;
        unsigned char* bottom = rgba + (rows - 1 - y) * rowBytes;
        std::memcpy(swap, top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, swap, rowBytes);
    }
    std::free(swap);
    return true;
}

bool PlatformReadCanvas(unsigned char* rgba, int width, int height) {
    return PlatformReadCanvasRows(rgba, width, height, 0, height);
}
