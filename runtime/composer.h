// Frame composer: draws one frame of the show from the music clock.
#pragma once

#include "common/demo_types.h"

// Returns true while the show goes on, false from ShowEndMs on.
bool RenderFrame();

// Draws a scene entry and lays its glow over it, at the intensity the entry forms from this
// frame's music.
void RunSceneEntry(const SceneEntry& entry);
// The intensity a form gives for this frame's spectrum and beat ramp.
float GlowIntensity(const GlowIntensityForm& form);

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
void InstallTimeline(const Timeline& timeline);

// Tests can replace the installed schedules (for example with empty ones); null restores the
// installed timeline's.
void SetScheduleOverride(const SceneEntry* scenes, int sceneCount, const OverlayEntry* overlays,
                         int overlayCount);
