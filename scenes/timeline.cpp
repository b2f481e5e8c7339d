// The scene timeline: eight entries in ascending order of start.
#include <cmath>

#include "runtime/composer.h"
#include "scenes/model_scenes.h"
#include "scenes/particles.h"
#include "scenes/quadric_scenes.h"
#include "scenes/ribbons.h"

const SceneEntry SceneSchedule[] = {
    {0.0f, 25000.0f, RunSphereSceneEntry},
    {25000.0f, 38000.0f, RunTorusEntry},
    {38000.0f, 49010.0f, RunRingTunnelEntry},
    {49010.0f, 77000.0f, RunRibbonEntry},
    {77000.0f, 89500.0f, RunParticleEntry},
    {89500.0f, 110000.0f, RunTwinSpheresEntry},
    {110000.0f, 115000.0f, RunSpikeballEntry},
    {115000.0f, INFINITY, RunLandscapeEntry},
};
const int SceneScheduleCount = sizeof(SceneSchedule) / sizeof(SceneSchedule[0]);
