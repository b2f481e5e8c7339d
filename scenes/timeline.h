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

// What the timeline's scenes and cards need made ready before the first frame, in the order the
// start-up makes it ready: the quadric of the quadric scenes, the particle cloud, the pictures of
// the scenes and cards, the models of the model scenes.
struct ShowNeed {
    void (*prepare)();  // started ahead on worker threads, before there is a context; may be null
    void (*load)();     // with the context current, complete when it returns
    void (*drop)();     // after prepare, for a start-up that stops before loading; may be null
};
extern const ShowNeed ShowNeeds[];
extern const int ShowNeedCount;
