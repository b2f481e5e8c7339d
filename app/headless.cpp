// Headless playthrough: the show stepped on the manual clock and drawn into the canvas.
#include "app/headless.h"

#include <algorithm>

#include "app/shell.h"
#include "common/canvas.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "runtime/music.h"
#include "runtime/texture_table.h"
#include "scenes/model_scenes.h"
#include "scenes/particles.h"

// Where the running playthrough is. When PlaythroughKnown, the music state is that of steps
// [0, NextStep) at StepFps (0: any, before the first step) as long as nothing has written it since
// AfterStepsWrites; DrawnStep is the step whose frame was drawn last (the OpenGL state is the one it
// left), or -1 when the last frame drawn was not a step of this playthrough.
static bool PlaythroughKnown = false;
static int StepFps = 0;
static long long NextStep = 0;
static long long DrawnStep = -1;
static MusicFrameState BeforeDrawnStep;     // the music state of steps [0, DrawnStep)
static unsigned long AfterStepsWrites = 0;  // Music.frameWrites when steps [0, NextStep) were done

bool OpenHeadlessShow(int canvasWidth, int canvasHeight) {
    PlatformTuneHeap(ShowHeapReserveBytes);
    // The pictures, the track and the models decode on worker threads while the context is made.
    PrepareTextureTable();
    PrepareMusic();
    PrepareShowModels();
    SetCanvasSize({canvasWidth, canvasHeight});
    if (!PlatformOpenHeadless(canvasWidth, canvasHeight)) {
        DropPreparedTextureTable();
        DropPreparedShowModels();
        CloseMusic();
        return false;
    }
    SetMusicOutput(MusicOutputManual);
    ResizeView(canvasWidth, canvasHeight);
    InitDemo();
    RestartPlaythrough();
    return true;
}

void RestartPlaythrough() {
    ResetMusicState();
    RestartRandom();
    SeedParticles();
    SeekMusic(0.0f);
    PlaythroughKnown = true;
    StepFps = 0;
    NextStep = 0;
    DrawnStep = -1;
    AfterStepsWrites = Music.frameWrites;
}

int StepTimeMs(long long step, int fps) { return static_cast<int>(step * 1000 / fps); }

// Whether the music state is still the one the stepping left (nothing else drew or stepped since).
static bool PlaythroughUntouched() { return PlaythroughKnown && Music.frameWrites == AfterStepsWrites; }

// The first step whose clock is at or after ms: steps before it are the ones before ms.
static long long FirstStepFrom(int ms, int fps) { return (static_cast<long long>(ms) * fps + 999) / 1000; }

void StepPlaythroughTo(int ms, int fps, bool drawLastStep) {
    if (fps < 1) fps = 1;
    if (ms < 0) ms = 0;
    const long long target = FirstStepFrom(ms, fps);
    const bool sameGrid = PlaythroughUntouched() && (NextStep == 0 || StepFps == fps);
    // Steps already taken cannot be undone, nor a step drawn that was taken without drawing.
    const bool there =
        sameGrid && NextStep == target && (!drawLastStep || target == 0 || DrawnStep == target - 1);
    const bool before = sameGrid && (drawLastStep ? NextStep < target : NextStep <= target);
    if (!there && !before) RestartPlaythrough();
    StepFps = fps;
    for (; NextStep < target; ++NextStep) {
        const int stepMs = StepTimeMs(NextStep, fps);
        if (drawLastStep && NextStep == target - 1) {
            BeforeDrawnStep = SaveMusicStepState();
            SeekMusic(static_cast<float>(stepMs));
            RenderFrame();
            DrawnStep = NextStep;
        } else {
            SeekMusic(static_cast<float>(stepMs));
            ReadMusicClock();
            AdvanceBeat();
            CaptureSpectrum();
        }
    }
    AfterStepsWrites = Music.frameWrites;
    SeekMusic(static_cast<float>(ms));
}

// The frame at ms, drawn after the step before it. A frame on the stepping grid is the next step
// of the playthrough; one between two steps is drawn aside, and the playthrough goes back to the
// step before it so that later frames find the state of a playthrough that never drew it.
static bool DrawInstant(int ms, int fps) {
    if (fps < 1) fps = 1;
    if (ms < 0) ms = 0;
    StepPlaythroughTo(ms, fps, true);
    const long long step = FirstStepFrom(ms, fps);
    if (StepTimeMs(step, fps) == ms) {
        BeforeDrawnStep = SaveMusicStepState();
        const bool showGoesOn = RenderFrame();
        NextStep = step + 1;
        DrawnStep = step;
        AfterStepsWrites = Music.frameWrites;
        return showGoesOn;
    }
    const bool showGoesOn = RenderFrame();
    // Off the grid ms > 0, so the step before it exists and was drawn with BeforeDrawnStep saved.
    RestoreMusicStepState(BeforeDrawnStep);
    NextStep = step - 1;
    DrawnStep = -1;
    AfterStepsWrites = Music.frameWrites;
    return showGoesOn;
}

bool RenderShowAt(int ms, int fps) {
    // Every frame is rendered from a fresh playthrough, so that a frame does not depend on which
    // other frames were asked for.
    RestartPlaythrough();
    return DrawInstant(ms, fps);
}

bool RenderShowInstants(std::vector<int> times, int fps,
                        const std::function<bool(int ms, bool showGoesOn)>& frameDone) {
    for (int& ms : times) ms = std::max(ms, 0);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    RestartPlaythrough();
    for (int ms : times) {
        const bool showGoesOn = DrawInstant(ms, fps);
        if (!frameDone(ms, showGoesOn)) return false;
    }
    return true;
}

bool RenderNextShowFrame(int ms) {
    PlaythroughKnown = false;
    SeekMusic(static_cast<float>(ms));
    return RenderFrame();
}
