// Frame composer: draws one frame of the show from the music clock.
#pragma once

#include "common/demo_types.h"
#include "glow/frame_rows.h"

// Whether a frame is seen. A frame drawn only for the OpenGL state it leaves (a playthrough's step
// before the instant it draws) is unseen: every call is still made, but a limited frame shades no
// row at all. The rows a frame shows never depend on what an earlier frame shaded, so the next
// frame is the same.
enum FrameSight { FrameSeen, FrameUnseen };

// Draws one frame from the music clock. Returns true while the show goes on, false from ShowEndMs
// on.
bool RenderFrame(FrameSight sight = FrameSeen);

// Whether frames are limited to the rows the bars leave visible (FrameRowsAt): on unless
// ZUV_FULL_FRAME is set to anything but "0" or empty; tests and benchmarks set it.
bool FrameRowLimitOn();
void SetFrameRowLimit(bool on);

// Draws a scene entry and lays its glow over it, at the intensity the entry forms from this
// frame's music, shading the frame's rows.
void RunSceneEntry(const SceneEntry& entry, const FrameRows& rows = WholeFrame);
// The overlay space (OverlayColumns x OverlayRows), origin top left, y down; saves and restores
// both matrices.
void Begin2D();
void End2D();
void DrawLetterbox();

// The active-window rule of both schedules: start < t < end, both strict.
bool WindowContains(float startMs, float endMs, float t);

// The timeline the composer walks: scene entries, overlay entries and the operation that draws
// an overlay's card. The composer keeps the pointers; the arrays must outlive their use.
struct Timeline {
    const SceneEntry* scenes;
    int sceneCount;
    const OverlayEntry* overlays;
    int overlayCount;
    void (*drawCard)(TextureSlot slot);  // null: overlay entries draw nothing
};

// Installs the timeline RenderFrame walks; until then a frame has only the clear and the bars.
// The show's start-up installs the show's timeline, tests their own.
void InstallTimeline(const Timeline& timeline);
const Timeline& InstalledTimeline();

// The rows a frame at timeMs of the timeline shades: the band and what the glow of the entry that
// runs samples to fill it; a frame where entries overlap is drawn whole (a later entry's glow
// reads the earlier one's around the band); no rows at all for an unseen frame. A whole frame when
// the limit is off.
FrameRows FrameRowsAt(const Timeline& timeline, float timeMs, FrameSight sight);
