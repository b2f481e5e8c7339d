// Frame composer: one frame of the show from the music clock.
#include <GL/gl.h>

#include "runtime/composer.h"
#include "runtime/music.h"
#include "scenes/cards.h"

static const SceneEntry* ActiveScenes = SceneSchedule;
static int ActiveSceneCount = SceneScheduleCount;
static const OverlayEntry* ActiveOverlays = OverlaySchedule;
static int ActiveOverlayCount = OverlayScheduleCount;

void SetScheduleOverride(const SceneEntry* scenes, int sceneCount, const OverlayEntry* overlays,
                         int overlayCount) {
    ActiveScenes = scenes ? scenes : SceneSchedule;
    ActiveSceneCount = scenes ? sceneCount : SceneScheduleCount;
    ActiveOverlays = overlays ? overlays : OverlaySchedule;
    ActiveOverlayCount = overlays ? overlayCount : OverlayScheduleCount;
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

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (int i = 0; i < ActiveSceneCount; ++i) {
        const SceneEntry& entry = ActiveScenes[i];
        if (WindowContains(entry.startMs, entry.endMs, MusicTimeMs)) entry.run();
    }
    for (int i = 0; i < ActiveOverlayCount; ++i) {
        const OverlayEntry& entry = ActiveOverlays[i];
        if (WindowContains(entry.startMs, entry.endMs, MusicTimeMs)) DrawCard(entry.slot);
    }
    DrawLetterbox();
    CaptureSpectrum();

    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The clock holds whole milliseconds, so the float product is exact in double precision.
    return static_cast<double>(MusicTimeMs) * static_cast<double>(0.001f) <= static_cast<double>(122.3f);
}
