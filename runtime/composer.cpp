// Frame composer: one frame of the show from the music clock.
#include "runtime/composer.h"

#include "common/opengl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/band.h"
#include "common/canvas.h"
#include "glow/glow.h"
#include "runtime/music.h"

// Everything the composer keeps between frames: the installed timeline and whether frames are
// limited to their rows.
struct ComposerState {
    Timeline installed;
    bool limitDecided;  // the environment has been read
    bool limitOn;
};

static ComposerState Composer = {{nullptr, 0, nullptr, 0, nullptr}, false, true};

// The end test compares seconds in float constants: ShowEndMs as seconds is exactly 122.3f.
static constexpr float ShowEndSeconds = float(ShowEndMs) / 1000.0f;
static_assert(ShowEndSeconds == 122.3f, "the show's end in seconds");

// A negative count walks nothing, so that a bad timeline cannot read outside its array.
static int UsableCount(const void* entries, int count) { return entries && count > 0 ? count : 0; }

void InstallTimeline(const Timeline& timeline) { Composer.installed = timeline; }

const Timeline& InstalledTimeline() { return Composer.installed; }

bool FrameRowLimitOn() {
    if (!Composer.limitDecided) {
        const char* full = std::getenv("ZUV_FULL_FRAME");
        Composer.limitOn = !(full && *full && std::strcmp(full, "0") != 0);
        Composer.limitDecided = true;
    }
    return Composer.limitOn;
}

void SetFrameRowLimit(bool on) {
    Composer.limitDecided = true;
    Composer.limitOn = on;
}

float GlowIntensity(const GlowIntensityForm& form) {
    const double input =
        form.input == GlowFollowsBass ? double(Music.frame.spectrum[0]) : double(Music.frame.beatRamp);
    return static_cast<float>(input * form.scale + form.base);
}

void RunSceneEntry(const SceneEntry& entry, const FrameRows& rows) {
    if (!entry.draw) return;
    entry.draw();
    const GlowShape& shape = entry.glow;
    ApplyGlow({shape.radius, shape.basePasses, shape.addPasses, GlowIntensity(entry.intensity)}, rows);
}

bool WindowContains(float startMs, float endMs, float t) { return startMs < t && t < endMs; }

void Begin2D() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, OverlayColumns, OverlayRows, 0, -1, 1);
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
    glVertex2f(0, BandTopRows);
    glVertex2f(OverlayColumns, BandTopRows);
    glVertex2f(OverlayColumns, 0);
    glEnd();
    glBegin(GL_QUADS);
    glVertex2f(0, BandBottomRows);
    glVertex2f(0, OverlayRows);
    glVertex2f(OverlayColumns, OverlayRows);
    glVertex2f(OverlayColumns, BandBottomRows);
    glEnd();
    glColor3f(1, 1, 1);
    End2D();
}

// The bars hide every row outside the band, so the frame's passes shade only the band and the rows
// that reach it through the glow of the entry that runs; its layers and the card fill only the
// band. Where entries overlap, a later one captures an earlier one's glow from rows around the
// band, which reach further in turn: such a frame is drawn whole.
FrameRows FrameRowsAt(const Timeline& timeline, float timeMs, FrameSight sight) {
    if (!FrameRowLimitOn()) return WholeFrame;
    if (sight == FrameUnseen) return {true, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    int taps = 0, running = 0;
    const int sceneCount = UsableCount(timeline.scenes, timeline.sceneCount);
    for (int i = 0; i < sceneCount; ++i) {
        const SceneEntry& entry = timeline.scenes[i];
        if (entry.draw && WindowContains(entry.startMs, entry.endMs, timeMs)) {
            taps = std::max(taps, GlowTaps(entry.glow.radius));
            ++running;
        }
    }
    const RowSpan band = BandRows(CurrentCanvas.height);
    FrameRows rows = GlowReachRows(running < 2 ? band : RowSpan{0, CurrentCanvas.height}, taps);
    if (running < 2) rows.shown = band;
    return rows;
}

bool RenderFrame(FrameSight sight) {
    ReadMusicClock();
    AdvanceBeat();

    const float timeMs = Music.frame.timeMs;
    const Timeline& timeline = Composer.installed;
    // The clear covers the whole canvas before the limit starts: a software rasteriser clears a
    // whole surface far faster than a part of it, and the rows outside the limit are left with the
    // colour and depth an unlimited frame's clear gives them.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const FrameRows rows = FrameRowsAt(timeline, timeMs, sight);
    LimitPassesTo(rows, rows.canvas);
    if (rows.limited) glEnable(GL_SCISSOR_TEST);

    const int sceneCount = UsableCount(timeline.scenes, timeline.sceneCount);
    for (int i = 0; i < sceneCount; ++i) {
        const SceneEntry& entry = timeline.scenes[i];
        if (WindowContains(entry.startMs, entry.endMs, timeMs)) RunSceneEntry(entry, rows);
    }
    const int overlayCount = timeline.drawCard ? UsableCount(timeline.overlays, timeline.overlayCount) : 0;
    for (int i = 0; i < overlayCount; ++i) {
        const OverlayEntry& entry = timeline.overlays[i];
        if (WindowContains(entry.startMs, entry.endMs, timeMs)) timeline.drawCard(entry.slot);
    }
    // The bars cover the rows drawn outside the band; the rest still hold the clear's black.
    LimitPassesTo(rows, DrawnRows(rows));
    DrawLetterbox();
    if (rows.limited) glDisable(GL_SCISSOR_TEST);
    CaptureSpectrum();
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The clock holds whole milliseconds, so the float product is exact in double precision.
    return static_cast<double>(Music.frame.timeMs) * static_cast<double>(0.001f) <=
           static_cast<double>(ShowEndSeconds);
}
