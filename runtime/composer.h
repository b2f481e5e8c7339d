// Frame composer: draws one frame of the show from the music clock.
#pragma once

#include "common/demo_types.h"

// Returns true while the show goes on, false once the clock has passed 122.3 s.
bool RenderFrame();

// 640x480 orthographic space, origin top left, y down; saves and restores both matrices.
void Begin2D();
void End2D();
void DrawLetterbox();

// The active-window rule of both schedules: start < t < end, both strict.
bool WindowContains(float startMs, float endMs, float t);

// The timeline. SceneSchedule is assembled in scenes/timeline.cpp from the scene entries,
// OverlaySchedule is the card list of scenes/cards.cpp.
extern const SceneEntry SceneSchedule[];
extern const int SceneScheduleCount;
extern const OverlayEntry OverlaySchedule[];
extern const int OverlayScheduleCount;

// Tests can replace the schedules (for example with empty ones); null restores the timeline.
void SetScheduleOverride(const SceneEntry* scenes, int sceneCount,
                         const OverlayEntry* overlays, int overlayCount);
