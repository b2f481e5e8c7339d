// The show's start-up: heap, asset workers, OpenGL defaults, startup sequence, view and canvas.
#include "app/startup.h"

#include "common/opengl.h"

#include "common/canvas.h"
#include "common/demo_types.h"
#include "glow/glow.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "runtime/music.h"
#include "scenes/timeline.h"
#include "system/memory.h"

void TuneShowHeap() { SystemTuneHeap(ShowHeapReserveBytes); }

void PrepareShowAssets() {
    for (int i = 0; i < ShowNeedCount; ++i)
        if (ShowNeeds[i].prepare) ShowNeeds[i].prepare();
    PrepareMusic();
}

void AbandonShowStartup() {
    for (int i = 0; i < ShowNeedCount; ++i)
        if (ShowNeeds[i].drop) ShowNeeds[i].drop();
    CloseMusic();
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

    InstallTimeline(ShowTimeline);                                // what RenderFrame walks
    for (int i = 0; i < ShowNeedCount; ++i) ShowNeeds[i].load();  // what its scenes and cards need
    CreateGlowTargets();
    BuildBeatTable(150.0f);
    StartMusic();
    EnableSpectrum();
}
