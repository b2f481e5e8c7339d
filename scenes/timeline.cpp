// The show's timeline: the eight scene entries and the 14 overlay cards, in ascending order of
// start, installed in the frame composer by the shell's startup.
#include "scenes/timeline.h"

#include <cmath>
#include <limits>

#include "scenes/cards.h"
#include "scenes/model_scenes.h"
#include "scenes/particles.h"
#include "scenes/quadric_scenes.h"
#include "scenes/ribbons.h"
#include "runtime/texture_table.h"

const SceneEntry SceneSchedule[] = {
    {0.0f, 25000.0f, RunSphereSceneEntry},     {25000.0f, 38000.0f, RunTorusEntry},
    {38000.0f, 49010.0f, RunRingTunnelEntry},  {49010.0f, 77000.0f, RunRibbonEntry},
    {77000.0f, 89500.0f, RunParticleEntry},    {89500.0f, 110000.0f, RunTwinSpheresEntry},
    {110000.0f, 115000.0f, RunSpikeballEntry}, {115000.0f, INFINITY, RunLandscapeEntry},
};
const int SceneScheduleCount = sizeof(SceneSchedule) / sizeof(SceneSchedule[0]);

const OverlayEntry OverlaySchedule[] = {
    {13000.0f, 25000.0f, ZuvSlot},       // over the sphere scene
    {25000.0f, 38000.0f, QuilloSlot},    // torus
    {38000.0f, 49010.0f, DemoNameSlot},  // ring tunnel
    {52000.0f, 55000.0f, Greet1Slot},    // the greetings, over the ribbon curves
    {55900.0f, 58000.0f, Greet2Slot},
    {59200.0f, 61000.0f, Greet3Slot},
    {62500.0f, 65000.0f, Greet4Slot},
    {65700.0f, 68000.0f, Greet5Slot},
    {69000.0f, 71000.0f, Greet6Slot},
    {72000.0f, 74000.0f, Greet7Slot},
    {77000.0f, 89500.0f, MarnetSlot},                              // particle billboards
    {100000.0f, 110000.0f, DestroySlot},                           // twin spheres
    {110000.0f, 115000.0f, RingSlot},                              // spikeball
    {115000.0f, std::numeric_limits<float>::infinity(), ZuvSlot},  // again, to the end
};
const int OverlayScheduleCount = int(sizeof OverlaySchedule / sizeof OverlaySchedule[0]);

const Timeline ShowTimeline = {SceneSchedule, SceneScheduleCount, OverlaySchedule, OverlayScheduleCount,
                               DrawCard};
