// Headless playthrough: the show stepped on the manual clock and drawn into the canvas.
#include "app/headless.h"

#include "app/shell.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "common/demo_types.h"
#include "runtime/music.h"
#include "runtime/texture_table.h"
#include "scenes/particles.h"

bool OpenHeadlessShow() {
    // The pictures and the track decode on worker threads while the context is made.
    PrepareTextureTable();
    PrepareMusic();
    if (!PlatformOpenHeadless(DesignWidth, DesignHeight)) {
        DropPreparedTextureTable();
        CloseMusic();
        return false;
    }
    SetMusicOutput(MusicOutputManual);
    ResizeView(DesignWidth, DesignHeight);
    InitDemo();
    RestartPlaythrough();
    return true;
}

void RestartPlaythrough() {
    ResetMusicState();
    RestartRandom();
    SeedParticles();
    SeekMusic(0.0f);
}

int StepTimeMs(long long step, int fps) { return static_cast<int>(step * 1000 / fps); }

void StepPlaythroughTo(int ms, int fps) {
    if (fps < 1) fps = 1;
    if (ms < 0) ms = 0;
    RestartPlaythrough();
    for (long long step = 0; StepTimeMs(step, fps) < ms; ++step) {
        SeekMusic(static_cast<float>(StepTimeMs(step, fps)));
        if (StepTimeMs(step + 1, fps) >= ms) {
            // The frame before the one asked for is drawn in full: it leaves the OpenGL state
            // that the next frame of a playthrough finds.
            RenderFrame();
        } else {
            ReadMusicClock();
            AdvanceBeat();
            CaptureSpectrum();
        }
    }
    SeekMusic(static_cast<float>(ms));
}

bool RenderShowAt(int ms, int fps) {
    // Every frame is rendered from a fresh playthrough, so that a frame does not depend on which
    // other frames were asked for.
    StepPlaythroughTo(ms, fps);
    return RenderFrame();
}

bool RenderNextShowFrame(int ms) {
    SeekMusic(static_cast<float>(ms));
    return RenderFrame();
}
