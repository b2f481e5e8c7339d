// Application shell: fullscreen question, window and context, main loop.
#include "common/opengl.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/shell.h"
#include "app/canvas_pace.h"
#include "app/frame_stats.h"
#include "app/output_size.h"
#include "app/playthrough.h"
#include "app/present_delay.h"
#include "app/startup.h"
#include "common/band.h"
#include "common/canvas.h"
#include "common/demo_types.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "runtime/music.h"

// Written here alone; every other module reads it through Shell.
static ShellState ShellRecord;
const ShellState& Shell = ShellRecord;

static const int KeyEscape = 0x1B;
static const int KeySpace = 0x20;
static const int KeyM = 0x4D;
static const int KeyN = 0x4E;
[[maybe_unused]] static const int KeyF1 = 0x70;  // the page's in a browser

static bool IsSoftwareRenderer() { return PlatformRendererIsSoftware(); }

// The canvas for the window as it is now: the size asked for, or the window's own pixels scaled to
// what holds the display's rate (app/canvas_pace). Needs the context current.
static CanvasSize ChooseCanvas() {
    int maxWidth = 0, maxHeight = 0, drawableWidth = 0, drawableHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    PlatformDrawableSize(&drawableWidth, &drawableHeight);
    switch (ShellRecord.canvasRequest.kind) {
    case SizeExact: {
        OutputLayout layout{};
        std::string error;
        if (LayoutForOutput(ShellRecord.canvasRequest.width, ShellRecord.canvasRequest.height, maxWidth,
                            maxHeight, &layout, &error))
            return layout.canvas;
        if (!ShellRecord.toldRefused)
            std::fprintf(stderr, "demo: %s; drawing at %dx%d\n", error.c_str(), DesignWidth, DesignHeight);
        ShellRecord.toldRefused = true;
        return {DesignWidth, DesignHeight};
    }
    case SizeNative:
        return CanvasForWindow(drawableWidth, drawableHeight, maxWidth, maxHeight);
    case SizeDefault:
    default:
        // The window's pixels, or less where that does not hold the display's rate.
        return PacedCanvas(CanvasForWindow(drawableWidth, drawableHeight, maxWidth, maxHeight));
    }
}

// Where the platform can stretch a smaller drawable for nothing (a browser's compositor), the
// paced canvas is presented into a drawable of its own scale, not into the window's full pixels.
static void ScaleDrawableTo(CanvasSize canvas) {
    if (ShellRecord.canvasRequest.kind != SizeDefault) {
        PlatformSetDrawableScale(1.0);
        return;
    }
    int maxWidth = 0, maxHeight = 0, drawableWidth = 0, drawableHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    PlatformDrawableSize(&drawableWidth, &drawableHeight);
    const CanvasSize full = CanvasForWindow(drawableWidth, drawableHeight, maxWidth, maxHeight);
    PlatformSetDrawableScale(full.width > 0 ? double(canvas.width) / full.width : 1.0);
}

// After the window changed size: a new canvas when the choice changed.
static void FollowWindowSize() {
    int drawableWidth = 0, drawableHeight = 0;
    PlatformDrawableSize(&drawableWidth, &drawableHeight);
    if (drawableWidth < 1 || drawableHeight < 1) return;  // minimised: keep the canvas
    CanvasSize canvas = ChooseCanvas();
    ScaleDrawableTo(canvas);
    if (canvas.width == CurrentCanvas.width && canvas.height == CurrentCanvas.height) return;
    if (ResizeCanvas(canvas.width, canvas.height))
        ShellRecord.canvasResized = true;
    else
        std::fprintf(stderr, "demo: keeping the %dx%d canvas: %s\n", CurrentCanvas.width,
                     CurrentCanvas.height, PlatformLastError());
}

// The box and stderr say the same: what failed, then the system's detail on a line of its own.
static void ShowCreationError(const char* text) {
    const char* detail = PlatformLastError();
    std::string message = text;
    if (detail && *detail) message += std::string("\n") + detail;
    PlatformMessageBox(message.c_str(), "ERROR", PlatformButtonsOk, PlatformIconWarning);
}

bool CreateDemoWindow(const char* title, int width, int height, bool fullscreen) {
    ShellRecord.IsFullscreen = fullscreen;
    TuneShowHeap();

    if (ShellRecord.IsFullscreen) {
        if (!PlatformEnterFullscreenMode()) {
            PlatformAnswer answer = PlatformMessageBox(
                "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
                "Instead?",
                "ZUV", PlatformButtonsYesNo, PlatformIconWarning);
            if (answer == PlatformAnswerYes) {
                ShellRecord.IsFullscreen = false;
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
        PrepareShowAssets();
    }
    if (!videoStarted || !PlatformCreateWindow(title, width, height, ShellRecord.IsFullscreen)) {
        AbandonShowStartup();
        DestroyDemoWindow();
        ShowCreationError("Window Creation Error.");
        return false;
    }
    PlatformContextResult context = PlatformCreateContext();
    if (context != PlatformContextOk) {
        AbandonShowStartup();
        DestroyDemoWindow();
        if (context == PlatformContextMissingFeatures)
            ShowCreationError("This Show Needs OpenGL Framebuffer Objects And Rectangle Textures.");
        else
            ShowCreationError("Can't Create A GL Rendering Context.");
        return false;
    }
    {
        int maxWidth = 0, maxHeight = 0, drawableWidth = 0, drawableHeight = 0;
        PlatformCanvasLimits(&maxWidth, &maxHeight);
        PlatformDrawableSize(&drawableWidth, &drawableHeight);
        const bool software = IsSoftwareRenderer();
        StartCanvasPace(software, CanvasForWindow(drawableWidth, drawableHeight, maxWidth, maxHeight));
        if (software && ShellRecord.canvasRequest.kind == SizeDefault && !ShellRecord.toldSoftware)
            std::fprintf(
                stderr,
                "demo: software OpenGL renderer (%s): the canvas starts at about %dx%d and follows the "
                "frame rate; --size native draws at the window's size\n",
                PlatformRendererName(), DesignWidth, DesignHeight);
        if (software) ShellRecord.toldSoftware = true;
    }
    const CanvasSize canvas = ChooseCanvas();
    SetCanvasSize(canvas);
    ScaleDrawableTo(canvas);
    if (!PlatformMakeCurrent(canvas.width, canvas.height)) {
        AbandonShowStartup();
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
    if (ShellRecord.IsFullscreen) {
        PlatformLeaveFullscreenMode();
        PlatformShowCursor(true);
    }
    PlatformDestroyWindow();
}

void FinishLoopPass() {
    for (int key = 0; key < 256; ++key) {
        ShellRecord.keySeenByPass[key] = true;
        if (ShellRecord.keyReleasePending[key]) {
            ShellRecord.KeyDown[key] = false;
            ShellRecord.keyReleasePending[key] = false;
        }
    }
}

bool HandleWindowEvent(const PlatformEvent& event) {
    switch (event.type) {
    case PlatformEventQuit:
        return false;
    case PlatformEventKeyDown:
        if (event.key >= 0 && event.key < 256) {
            ShellRecord.KeyDown[event.key] = true;
            ShellRecord.keySeenByPass[event.key] = false;
        }
        break;
    case PlatformEventKeyUp:
        if (event.key >= 0 && event.key < 256) {
            // A tap shorter than one frame would otherwise be pressed and released within one
            // drain of the queue and never seen by the loop: its release waits for one pass.
            if (ShellRecord.keySeenByPass[event.key])
                ShellRecord.KeyDown[event.key] = false;
            else
                ShellRecord.keyReleasePending[event.key] = true;
        }
        break;
    case PlatformEventMinimized:
        ShellRecord.IsActive = false;
        break;
    case PlatformEventRestored:
        ShellRecord.IsActive = true;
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

// The running show's loop state, between BeginShow and EndShow: written by the passes alone.
namespace {
struct ShowLoopState {
    ShowSettings settings;
    bool paused = false;
    bool spaceWasDown = false;
    bool redrawWhilePaused = false;  // a seek or a new window while paused: draw one frame
    bool timing = false;             // the last pass presented a frame, so the next one is timed
    std::chrono::steady_clock::time_point lastFrame;
    std::chrono::steady_clock::time_point frameStart;  // just before the frame's clock was read
    int status = 0;
    ShowEnd end = ShowEndNone;
    // The host's requests (RequestShow*), taken by the next pass.
    int pauseRequest = -1;  // -1 none, else the paused state asked for
    float seekRequestMs = -1.0f;
    bool endRequested = false;
};
ShowLoopState Loop;
}  // namespace

bool BeginShow(const ShowSettings& settings) {
    Loop = ShowLoopState{};
    Loop.settings = settings;
    if (settings.window == WindowAsk) {
        PlatformAnswer answer =
            PlatformMessageBox("Would You Like To Run In Fullscreen Mode?", "Start FullScreen?",
                               PlatformButtonsYesNo, PlatformIconQuestion);
        if (answer != PlatformAnswerYes) ShellRecord.IsFullscreen = false;
    } else {
        ShellRecord.IsFullscreen = settings.window == WindowFullscreen;
    }
    ShellRecord.canvasRequest = settings.size;
    PlatformSetVsync(settings.vsync);
    SetFlashReduction(settings.reduceFlashing);
    SetMusicOutput(settings.manualClock ? MusicOutputManual
                   : settings.mute      ? MusicOutputSilent
                                        : MusicOutputDevice);

    if (!CreateDemoWindow("...", DesignWidth, DesignHeight, ShellRecord.IsFullscreen)) {
        Loop.status = 1;
        Loop.end = ShowEndFailed;
        return false;
    }
    if (settings.startMs > 0) {
        // Stepped as the renderer steps a playthrough, with the music held meanwhile.
        SetMusicPaused(true);
        StepPlaythroughTo(settings.startMs, PlaythroughFps);
        SetMusicPaused(false);
    }

    ResetFrameTimes();
    return true;
}

bool RunShowPass() {
    const ShowSettings& settings = Loop.settings;
    // The waiting events first, then one frame.
    PlatformEvent event;
    while (PlatformPollEvent(&event)) {
        if (!HandleWindowEvent(event)) {
            Loop.end = ShowEndClosed;
            return false;
        }
    }
    bool showEnds = false;
    bool drew = false;
    bool restarted = false;
    if (ShellRecord.IsActive && (!Loop.paused || Loop.redrawWhilePaused)) {
        Loop.redrawWhilePaused = false;
        drew = true;
        // Drawn for the music heard when the frame will be on the screen (a held show: for
        // the held music), moved by the viewer's offset.
        SetMusicClockLead(Loop.paused ? 0 : ExpectedPresentDelayMs() - settings.avOffsetMs);
        Loop.frameStart = std::chrono::steady_clock::now();
        if (!RenderFrame()) {
            if (settings.loop) {
                // Again from 0, as a fresh run; the end frame is not shown.
                RestartPlaythrough();
                restarted = true;
            } else {
                showEnds = true;
                Loop.end = ShowEndFinished;
            }
        }
    }
    if (ShellRecord.KeyDown[KeyEscape] || Loop.endRequested) {
        Loop.endRequested = false;
        if (!showEnds) Loop.end = ShowEndEscape;
        showEnds = true;
    }
    if (!showEnds && !restarted) PlatformPresent(BandRows(CurrentCanvas.height));
    if (drew && !showEnds && !restarted) {
        if (!Loop.paused) NotePresentDelay(1000.0 * SecondsSince(Loop.frameStart) + PlatformScreenDelayMs());
        CountFrameDrawn();
        if (Loop.timing && !Loop.paused) {
            const double intervalMs = 1000.0 * SecondsSince(Loop.lastFrame);
            RecordFrameTime(intervalMs);
            if (ShellRecord.canvasRequest.kind == SizeDefault &&
                NoteCanvasPaceFrame(intervalMs, PlatformDisplayIntervalMs()))
                FollowWindowSize();
        }
        Loop.lastFrame = std::chrono::steady_clock::now();
        Loop.timing = !Loop.paused;
    } else if (!drew) {
        Loop.timing = false;
    }

    bool spaceDown = ShellRecord.KeyDown[KeySpace];
    if (spaceDown && !Loop.spaceWasDown) {
        Loop.paused = !Loop.paused;
        SetMusicPaused(Loop.paused);
        Loop.timing = false;
    }
    Loop.spaceWasDown = spaceDown;
    if (Loop.pauseRequest >= 0) {
        const bool paused = Loop.pauseRequest == 1;
        Loop.pauseRequest = -1;
        if (paused != Loop.paused) {
            Loop.paused = paused;
            SetMusicPaused(paused);
            Loop.timing = false;
        }
    }
    if (Loop.seekRequestMs >= 0.0f) {
        SeekMusic(Loop.seekRequestMs);
        Loop.seekRequestMs = -1.0f;
        if (Loop.paused) Loop.redrawWhilePaused = true;
    }
    if (ShellRecord.KeyDown[KeyM]) SeekMusic(HeardMusicTimeMs() + 400.0f);
    if (ShellRecord.KeyDown[KeyN]) SeekMusic(HeardMusicTimeMs() - 400.0f);
    if (Loop.paused && (ShellRecord.KeyDown[KeyM] || ShellRecord.KeyDown[KeyN]))
        Loop.redrawWhilePaused = true;
    // A canvas that followed the window holds no picture until drawn.
    if (Loop.paused && ShellRecord.canvasResized) Loop.redrawWhilePaused = true;
    ShellRecord.canvasResized = false;
#ifndef __EMSCRIPTEN__
    // In a browser the page toggles fullscreen itself (it has to be asked from the page's own key
    // event): F1 is the page's there.
    if (ShellRecord.KeyDown[KeyF1]) {
        ShellRecord.KeyDown[KeyF1] = false;
        DestroyDemoWindow();
        ShellRecord.IsFullscreen = !ShellRecord.IsFullscreen;
        if (!CreateDemoWindow("...", DesignWidth, DesignHeight, ShellRecord.IsFullscreen)) {
            Loop.status = 1;
            Loop.end = ShowEndFailed;
            return false;
        }
        Loop.redrawWhilePaused = Loop.paused;
        Loop.timing = false;
        ForgetPresentDelays();  // the new window presents at its own pace
    }
#endif
    FinishLoopPass();
    if (showEnds) return false;
#ifndef __EMSCRIPTEN__
    // A held show waits for keys without spinning on the same frame (a browser calls each pass
    // once a display frame anyway).
    if (Loop.paused && !Loop.redrawWhilePaused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
    return true;
}

ShowEnd ShowEndReason() { return Loop.end; }

void RequestShowPause(bool paused) { Loop.pauseRequest = paused ? 1 : 0; }

void RequestShowSeek(float ms) { Loop.seekRequestMs = ms < 0.0f ? 0.0f : ms; }

void RequestShowEnd() { Loop.endRequested = true; }

void SetShowLoop(bool loop) { Loop.settings.loop = loop; }

bool ShowIsPaused() { return Loop.paused; }

void ContinueShow() {
    Loop.end = ShowEndNone;
    Loop.endRequested = false;
    Loop.pauseRequest = -1;
    Loop.paused = false;
    Loop.timing = false;
    SetMusicPaused(false);
}

int EndShow() {
    const ShowSettings& settings = Loop.settings;
    std::fprintf(stderr, "demo: %s\n", FrameTimeLine(SummarizeFrameTimes()).c_str());
    int drawableWidth = 0, drawableHeight = 0;
    PlatformDrawableSize(&drawableWidth, &drawableHeight);
    std::fprintf(stderr, "demo: canvas %dx%d in a window of %dx%d pixels\n", CurrentCanvas.width,
                 CurrentCanvas.height, drawableWidth, drawableHeight);
    bool reported = false;
    const double latencyMs = SoundOutputLatencyMs(&reported);
    if (latencyMs >= 0.0)
        std::fprintf(stderr, "demo: sound output latency %.1f ms (%s), frame to screen %d ms, offset %d ms\n",
                     latencyMs,
                     reported ? "reported by the sound system" : "estimated from the device buffer",
                     ExpectedPresentDelayMs(), settings.avOffsetMs);
    // A failed re-creation leaves no window to close: the program ends at once with its status, and
    // the process's exit releases the sound.
    if (Loop.status != 0) return Loop.status;
    CloseMusic();
    DestroyDemoWindow();
    PlatformStopVideo();
    return 0;
}

int DemoMain(const ShowSettings& settings) {
    if (!BeginShow(settings)) return 1;
    while (RunShowPass()) {
    }
    return EndShow();
}
