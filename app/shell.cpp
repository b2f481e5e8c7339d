// Application shell: fullscreen question, window and context, startup sequence, main loop.
#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/output_size.h"
#include "app/shell.h"
#include "app/frame_stats.h"
#include "app/headless.h"
#include "common/canvas.h"
#include "glow/glow.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "common/demo_types.h"
#include "runtime/music.h"
#include "runtime/texture_table.h"
#include "scenes/model_scenes.h"
#include "scenes/particles.h"
#include "scenes/quadric_scenes.h"
#include "scenes/timeline.h"

bool IsActive = true;
bool IsFullscreen = true;
bool KeyDown[256];
static bool KeySeenByPass[256];      // a loop pass has run since the key went down
static bool KeyReleasePending[256];  // released before any pass saw it

static const int KeyEscape = 0x1B;
static const int KeySpace = 0x20;
static const int KeyM = 0x4D;
static const int KeyN = 0x4E;
static const int KeyF1 = 0x70;

static SizeRequest CanvasRequest = {SizeDefault, 0, 0};

void SetCanvasRequest(const SizeRequest& request) { CanvasRequest = request; }

// Mesa's software rasterisers name themselves in the renderer string.
static bool IsSoftwareRenderer() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

// The canvas for the window as it is now: the size asked for, or the window's own pixels, or the
// design size on a software rasteriser (the show stays smooth there). Needs the context current.
static CanvasSize ChooseCanvas() {
    int maxWidth = 0, maxHeight = 0, drawableWidth = 0, drawableHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    PlatformDrawableSize(&drawableWidth, &drawableHeight);
    static bool toldSoftware = false, toldRefused = false;
    switch (CanvasRequest.kind) {
    case SizeExact: {
        OutputLayout layout{};
        std::string error;
        if (LayoutForOutput(CanvasRequest.width, CanvasRequest.height, maxWidth, maxHeight, &layout, &error))
            return layout.canvas;
        if (!toldRefused)
            std::fprintf(stderr, "demo: %s; drawing at %dx%d\n", error.c_str(), DesignWidth, DesignHeight);
        toldRefused = true;
        return {DesignWidth, DesignHeight};
    }
    case SizeNative:
        return CanvasForWindow(drawableWidth, drawableHeight, maxWidth, maxHeight);
    case SizeDefault:
    default:
        if (IsSoftwareRenderer()) {
            if (!toldSoftware)
                std::fprintf(stderr,
                             "demo: software OpenGL renderer (%s): drawing at %dx%d; --size native "
                             "draws at the window's size\n",
                             reinterpret_cast<const char*>(glGetString(GL_RENDERER)), DesignWidth,
                             DesignHeight);
            toldSoftware = true;
            return {DesignWidth, DesignHeight};
        }
        return CanvasForWindow(drawableWidth, drawableHeight, maxWidth, maxHeight);
    }
}

// After the window changed size: a new canvas when the choice changed.
static void FollowWindowSize() {
    int drawableWidth = 0, drawableHeight = 0;
    PlatformDrawableSize(&drawableWidth, &drawableHeight);
    if (drawableWidth < 1 || drawableHeight < 1) return;  // minimised: keep the canvas
    CanvasSize canvas = ChooseCanvas();
    if (canvas.width == CurrentCanvas.width && canvas.height == CurrentCanvas.height) return;
    if (!ResizeCanvas(canvas.width, canvas.height))
        std::fprintf(stderr, "demo: keeping the %dx%d canvas: %s\n", CurrentCanvas.width,
                     CurrentCanvas.height, PlatformLastError());
}

static void ShowCreationError(const char* text) {
    const char* detail = PlatformLastError();
    if (detail && *detail) std::fprintf(stderr, "demo: %s\n", detail);
    PlatformMessageBox(text, "ERROR", PlatformButtonsOk, PlatformIconWarning);
}

// A startup that stops before InitDemo: the workers are waited for and what they made released.
static void AbandonStartup() {
    DropPreparedTextureTable();
    DropPreparedShowModels();
    CloseMusic();
}

bool CreateDemoWindow(const char* title, int width, int height, int bits, bool fullscreen) {
    (void)bits;  // the canvas is always 8 bits per channel
    IsFullscreen = fullscreen;
    PlatformTuneHeap(ShowHeapReserveBytes);

    if (IsFullscreen) {
        if (!PlatformEnterFullscreenMode()) {
            PlatformAnswer answer = PlatformMessageBox(
                "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
                "Instead?",
                "ZUV", PlatformButtonsYesNo, PlatformIconWarning);
            if (answer == PlatformAnswerYes) {
                IsFullscreen = false;
            } else {
                PlatformMessageBox("Program Will Now Close.", "ERROR", PlatformButtonsOk, PlatformIconError);
                return false;
            }
        } else {
            PlatformShowCursor(false);
        }
    }

    // The video system starts before any worker: starting it can fork a helper (the session bus
    // launcher), and a child forked while other threads allocate can hang in an allocator that
    // is not fork-safe (the sanitizer's is not).
    const bool videoStarted = PlatformStartVideo(false);
    // The pictures, the track and the models decode on worker threads while the window and its
    // context are made; every OpenGL call stays on this thread, in InitDemo.
    if (videoStarted) {
        PrepareTextureTable();
        PrepareMusic();
        PrepareShowModels();
    }
    if (!videoStarted || !PlatformCreateWindow(title, width, height, IsFullscreen)) {
        AbandonStartup();
        DestroyDemoWindow();
        ShowCreationError("Window Creation Error.");
        return false;
    }
    PlatformContextResult context = PlatformCreateContext();
    if (context != PlatformContextOk) {
        AbandonStartup();
        DestroyDemoWindow();
        if (context == PlatformContextMissingFeatures)
            ShowCreationError("This Show Needs OpenGL Framebuffer Objects And Rectangle Textures.");
        else
            ShowCreationError("Can't Create A GL Rendering Context.");
        return false;
    }
    const CanvasSize canvas = ChooseCanvas();
    SetCanvasSize(canvas);
    if (!PlatformMakeCurrent(canvas.width, canvas.height)) {
        AbandonStartup();
        DestroyDemoWindow();
        ShowCreationError("Can't Activate The GL Rendering Context.");
        return false;
    }
    PlatformShowWindow();
    ResizeView(canvas.width, canvas.height);
    InitDemo();
    return true;
}

void DestroyDemoWindow() {
    if (IsFullscreen) {
        PlatformLeaveFullscreenMode();
        PlatformShowCursor(true);
    }
    PlatformDestroyWindow();
}

void ResizeView(int width, int height) {
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The perspective is in design units: the canvas keeps the design's 4:3 whatever its pixels
    // (a rounded canvas height must not stretch the picture).
    gluPerspective(45.0, static_cast<double>(DesignWidth) / static_cast<double>(DesignHeight),
                   static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool ResizeCanvas(int width, int height) {
    if (!PlatformResizeCanvas(width, height)) return false;
    SetCanvasSize({width, height});
    ResizeView(width, height);
    ResizeGlowTargets();
    return true;
}

void InitDemo() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    InstallTimeline(ShowTimeline);  // what RenderFrame walks
    CreateQuadric();
    SeedParticles();
    LoadTextureTable();
    LoadShowModels();
    CreateGlowTargets();
    BuildBeatTable(150.0f);
    StartMusic();
    EnableSpectrum();
}

void FinishLoopPass() {
    for (int key = 0; key < 256; ++key) {
        KeySeenByPass[key] = true;
        if (KeyReleasePending[key]) {
            KeyDown[key] = false;
            KeyReleasePending[key] = false;
        }
    }
}

bool HandleWindowEvent(const PlatformEvent& event) {
    switch (event.type) {
    case PlatformEventQuit:
        return false;
    case PlatformEventKeyDown:
        if (event.key >= 0 && event.key < 256) {
            KeyDown[event.key] = true;
            KeySeenByPass[event.key] = false;
        }
        break;
    case PlatformEventKeyUp:
        if (event.key >= 0 && event.key < 256) {
            // A tap shorter than one frame would otherwise be pressed and released within one
            // drain of the queue and never seen by the loop: its release waits for one pass.
            if (KeySeenByPass[event.key])
                KeyDown[event.key] = false;
            else
                KeyReleasePending[event.key] = true;
        }
        break;
    case PlatformEventMinimized:
        IsActive = false;
        break;
    case PlatformEventRestored:
        IsActive = true;
        break;
    case PlatformEventResized:
        // Presenting scales the canvas to any size; the canvas follows the window where it is
        // drawn at the window's own pixels.
        FollowWindowSize();
        break;
    default:
        break;
    }
    return true;
}

static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int DemoMain(const ShowSettings& settings) {
    if (settings.window == WindowAsk) {
        PlatformAnswer answer =
            PlatformMessageBox("Would You Like To Run In Fullscreen Mode?", "Start FullScreen?",
                               PlatformButtonsYesNo, PlatformIconQuestion);
        if (answer != PlatformAnswerYes) IsFullscreen = false;
    } else {
        IsFullscreen = settings.window == WindowFullscreen;
    }
    PlatformSetVsync(settings.vsync);
    SetMusicOutput(settings.mute ? MusicOutputSilent : MusicOutputDevice);

    if (!CreateDemoWindow("...", DesignWidth, DesignHeight, 32, IsFullscreen)) return 1;
    if (settings.startMs > 0) {
        // Stepped as the renderer steps a playthrough, with the music held meanwhile.
        SetMusicPaused(true);
        StepPlaythroughTo(settings.startMs, PlaythroughFps);
        SetMusicPaused(false);
    }

    ResetFrameTimes();
    bool paused = false;
    bool spaceWasDown = false;
    bool redrawWhilePaused = false;  // a seek or a new window while paused: draw one frame
    bool timing = false;             // the last pass presented a frame, so the next one is timed
    std::chrono::steady_clock::time_point lastFrame;
    int status = 0;
    for (;;) {
        PlatformEvent event;
        if (PlatformPollEvent(&event)) {
            if (!HandleWindowEvent(event)) break;
            continue;
        }
        bool showEnds = false;
        bool drew = false;
        bool restarted = false;
        if (IsActive && (!paused || redrawWhilePaused)) {
            redrawWhilePaused = false;
            drew = true;
            if (!RenderFrame()) {
                if (settings.loop) {
                    // Again from 0, as a fresh run; the end frame is not shown.
                    RestartPlaythrough();
                    restarted = true;
                } else {
                    showEnds = true;
                }
            }
        }
        if (KeyDown[KeyEscape]) showEnds = true;
        if (!showEnds && !restarted) PlatformPresent();
        if (drew && !showEnds && !restarted) {
            CountFrameDrawn();
            if (timing && !paused) RecordFrameTime(1000.0 * SecondsSince(lastFrame));
            lastFrame = std::chrono::steady_clock::now();
            timing = !paused;
        } else if (!drew) {
            timing = false;
        }

        bool spaceDown = KeyDown[KeySpace];
        if (spaceDown && !spaceWasDown) {
            paused = !paused;
            SetMusicPaused(paused);
            timing = false;
        }
        spaceWasDown = spaceDown;
        if (KeyDown[KeyM]) SeekMusic(Music.frame.timeMs + 400.0f);
        if (KeyDown[KeyN]) SeekMusic(Music.frame.timeMs - 400.0f);
        if (paused && (KeyDown[KeyM] || KeyDown[KeyN])) redrawWhilePaused = true;
        if (KeyDown[KeyF1]) {
            KeyDown[KeyF1] = false;
            DestroyDemoWindow();
            IsFullscreen = !IsFullscreen;
            if (!CreateDemoWindow("...", DesignWidth, DesignHeight, 32, IsFullscreen)) {
                status = 1;
                break;
            }
            redrawWhilePaused = paused;
            timing = false;
        }
        FinishLoopPass();
        if (showEnds) break;
        // A held show waits for keys without spinning on the same frame.
        if (paused && !redrawWhilePaused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::fprintf(stderr, "demo: %s\n", FrameTimeLine(SummarizeFrameTimes()).c_str());
    if (status != 0) return status;  // as before a failed re-creation: the sound is not closed first
    CloseMusic();
    DestroyDemoWindow();
    PlatformStopVideo();
    return 0;
}
