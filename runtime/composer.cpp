// Frame composer: one frame of the show from the music clock.
#include <GL/gl.h>

#include "glow/visible_rows.h"
#include "runtime/composer.h"
#include "runtime/music.h"

static Timeline InstalledTimeline = {nullptr, 0, nullptr, 0, nullptr};
static const SceneEntry* OverrideScenes = nullptr;  // null: the installed timeline's
static int OverrideSceneCount = 0;
static const OverlayEntry* OverrideOverlays = nullptr;
static int OverrideOverlayCount = 0;

// A negative count walks nothing, so that a bad timeline cannot read outside its array.
static int UsableCount(const void* entries, int count) { return entries && count > 0 ? count : 0; }

void InstallTimeline(const Timeline& timeline) { InstalledTimeline = timeline; }

void SetScheduleOverride(const SceneEntry* scenes, int sceneCount, const OverlayEntry* overlays,
                         int overlayCount) {
    OverrideScenes = scenes;
    OverrideSceneCount = sceneCount;
    OverrideOverlays = overlays;
    OverrideOverlayCount = overlayCount;
}

bool WindowContains(float startMs, float endMs, float t) { return startMs < t && t < endMs; }

void Begin2D() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void End2D() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void DrawLetterbox() {
    Begin2D();
    glColor3f(0, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(0, 130);
    glVertex2f(640, 130);
    glVertex2f(640, 0);
    glEnd();
    glBegin(GL_QUADS);
    glVertex2f(0, 350);
    glVertex2f(0, 480);
    glVertex2f(640, 480);
    glVertex2f(640, 350);
    glEnd();
    glColor3f(1, 1, 1);
    End2D();
}

bool RenderFrame() {
    ReadMusicClock();
    AdvanceBeat();

    BeginVisibleRows();  // the bars hide every other row
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const SceneEntry* scenes = OverrideScenes ? OverrideScenes : InstalledTimeline.scenes;
    int sceneCount = UsableCount(scenes, OverrideScenes ? OverrideSceneCount : InstalledTimeline.sceneCount);
    for (int i = 0; i < sceneCount; ++i) {
        const SceneEntry& entry = scenes[i];
        if (entry.run && WindowContains(entry.startMs, entry.endMs, MusicTimeMs)) entry.run();
    }
    const OverlayEntry* overlays = OverrideOverlays ? OverrideOverlays : InstalledTimeline.overlays;
    int overlayCount =
        UsableCount(overlays, OverrideOverlays ? OverrideOverlayCount : InstalledTimeline.overlayCount);
    if (!InstalledTimeline.drawCard) overlayCount = 0;
    for (int i = 0; i < overlayCount; ++i) {
        const OverlayEntry& entry = overlays[i];
        if (WindowContains(entry.startMs, entry.endMs, MusicTimeMs)) InstalledTimeline.drawCard(entry.slot);
    }
    EndVisibleRows();
    DrawLetterbox();
    CaptureSpectrum();

    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The clock holds whole milliseconds, so the float product is exact in double precision.
    return static_cast<double>(MusicTimeMs) * static_cast<double>(0.001f) <= static_cast<double>(122.3f);
}
