// The playthrough: the show stepped on the music clock and drawn at chosen instants.
#include "app/playthrough.h"

#include <algorithm>

#include "runtime/composer.h"
#include "runtime/music.h"
#include "scenes/particles.h"

// Where the running playthrough is. When known, the music state is that of steps [0, nextStep) at
// stepFps (0: any, before the first step) as long as nothing has written it since the count
// afterStepsWrites; drawnStep is the step whose frame was drawn last (the OpenGL state is the one
// it left), or -1 when the last frame drawn was not a step of this playthrough.
struct PlaythroughState {
    bool known = false;
    int stepFps = 0;
    long long nextStep = 0;
    long long drawnStep = -1;
    MusicFrameState beforeDrawnStep;     // the music state of steps [0, drawnStep)
    unsigned long afterStepsWrites = 0;  // Music.frameWrites when steps [0, nextStep) were done
};

static PlaythroughState Playthrough;

void RestartPlaythrough() {
    ResetMusicState();
    RestartRandom();
    SeedParticles();
    SeekMusic(0.0f);
    Playthrough.known = true;
    Playthrough.stepFps = 0;
    Playthrough.nextStep = 0;
    Playthrough.drawnStep = -1;
    Playthrough.afterStepsWrites = Music.frameWrites;
}

int StepTimeMs(long long step, int fps) { return static_cast<int>(step * 1000 / fps); }

// Whether the music state is still the one the stepping left (nothing else drew or stepped since).
static bool PlaythroughUntouched() {
    return Playthrough.known && Music.frameWrites == Playthrough.afterStepsWrites;
}

// The first step whose clock is at or after ms: steps before it are the ones before ms.
static long long FirstStepFrom(int ms, int fps) { return (static_cast<long long>(ms) * fps + 999) / 1000; }

void StepPlaythroughTo(int ms, int fps, bool drawLastStep) {
    if (fps < 1) fps = 1;
    if (ms < 0) ms = 0;
    const long long target = FirstStepFrom(ms, fps);
    const bool sameGrid = PlaythroughUntouched() && (Playthrough.nextStep == 0 || Playthrough.stepFps == fps);
    // Steps already taken cannot be undone, nor a step drawn that was taken without drawing.
    const bool there = sameGrid && Playthrough.nextStep == target &&
                       (!drawLastStep || target == 0 || Playthrough.drawnStep == target - 1);
    const bool before =
        sameGrid && (drawLastStep ? Playthrough.nextStep < target : Playthrough.nextStep <= target);
    if (!there && !before) RestartPlaythrough();
    Playthrough.stepFps = fps;
    for (; Playthrough.nextStep < target; ++Playthrough.nextStep) {
        const int stepMs = StepTimeMs(Playthrough.nextStep, fps);
        if (drawLastStep && Playthrough.nextStep == target - 1) {
            Playthrough.beforeDrawnStep = SaveMusicStepState();
            SeekMusic(static_cast<float>(stepMs));
            // Only the state this step leaves matters to the frame at ms, not its pixels.
            RenderFrame(FrameUnseen);
            Playthrough.drawnStep = Playthrough.nextStep;
        } else {
            SeekMusic(static_cast<float>(stepMs));
            ReadMusicClock();
            AdvanceBeat();
            CaptureSpectrum();
        }
    }
    Playthrough.afterStepsWrites = Music.frameWrites;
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
        Playthrough.beforeDrawnStep = SaveMusicStepState();
        const bool showGoesOn = RenderFrame();
        Playthrough.nextStep = step + 1;
        Playthrough.drawnStep = step;
        Playthrough.afterStepsWrites = Music.frameWrites;
        return showGoesOn;
    }
    const bool showGoesOn = RenderFrame();
    // Off the grid ms > 0, so the step before it exists and was drawn, its music state saved first.
    RestoreMusicStepState(Playthrough.beforeDrawnStep);
    Playthrough.nextStep = step - 1;
    Playthrough.drawnStep = -1;
    Playthrough.afterStepsWrites = Music.frameWrites;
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
    Playthrough.known = false;
    SeekMusic(static_cast<float>(ms));
    return RenderFrame();
}
