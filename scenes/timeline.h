// The show's timeline: which scene runs and which card shows at each instant of the music.
#pragma once

#include "common/demo_types.h"
#include "runtime/composer.h"

// The scene entries, assembled from the scene parts.
extern const SceneEntry SceneSchedule[];
extern const int SceneScheduleCount;
// The windows of the overlay cards with their pictures.
extern const OverlayEntry OverlaySchedule[];
extern const int OverlayScheduleCount;

// Both schedules and DrawCard, for InstallTimeline.
extern const Timeline ShowTimeline;
