// The show's timeline: the eight scene entries and the 14 overlay cards, in ascending order of
// start, installed in the frame composer by the shell's startup. Every window is open at both ends.
#include "scenes/timeline.h"

#include <limits>

#include "scenes/show_textures.h"
#include "scenes/cards.h"
#include "scenes/model_scenes.h"
#include "scenes/particles.h"
#include "scenes/quadric_scenes.h"
#include "scenes/ribbons.h"

namespace {

constexpr float ToTheEnd = std::numeric_limits<float>::infinity();

// A glow's intensity each frame: bin 0 of the spectrum (the bass) or the beat ramp, times the
// scale, plus the base, in double precision. Some constants are float values widened (0.6f is
// 0.60000002384185791) and some are doubles; each is the one the scene was made with.
constexpr GlowIntensityForm Bass(double scale, double base) { return {GlowFollowsBass, scale, base}; }
// 1 - BeatRamp: brightest on the beat, fading as the ramp rises.
constexpr GlowIntensityForm FallingWithTheBeat = {GlowFollowsBeatRamp, -1.0, 1.0};

}  // namespace

// clang-format off
const SceneEntry SceneSchedule[] = {
    // window (ms)         draw                  glow {radius, base     intensity each frame
    //                                             passes, add passes}
    {0.0f,      25000.0f,  DrawSphereScene,      {4.0f, 2.0f, 3.0f}, Bass(double(1.7f), 0.6)},
    {25000.0f,  38000.0f,  DrawTorusScene,       {3.0f, 2.0f, 3.0f}, Bass(2.0, double(0.6f))},
    {38000.0f,  49010.0f,  DrawRingTunnelScene,  {6.0f, 1.0f, 3.0f}, FallingWithTheBeat},
    {49010.0f,  77000.0f,  DrawRibbonScene,      {3.0f, 1.0f, 3.0f}, Bass(3.0, double(0.8f))},
    {77000.0f,  89500.0f,  DrawParticleScene,    {4.0f, 1.0f, 4.0f}, Bass(1.5, double(0.7f))},
    {89500.0f,  110000.0f, DrawTwinSpheresScene, {4.0f, 1.0f, 3.0f}, Bass(double(1.2f), 0.5)},
    {110000.0f, 115000.0f, DrawSpikeballScene,   {4.0f, 0.0f, 3.0f}, Bass(2.0, 0.5)},
    {115000.0f, ToTheEnd,  DrawLandscapeScene,   {4.0f, 1.0f, 3.0f}, Bass(2.0, 0.5)},
};

const OverlayEntry OverlaySchedule[] = {
    // window (ms)           card           over
    {13000.0f,  25000.0f,  ZuvSlot},       // the sphere
    {25000.0f,  38000.0f,  QuilloSlot},    // the torus
    {38000.0f,  49010.0f,  DemoNameSlot},  // the ring tunnel
    {52000.0f,  55000.0f,  Greet1Slot},    // the ribbon curves: the greetings
    {55900.0f,  58000.0f,  Greet2Slot},
    {59200.0f,  61000.0f,  Greet3Slot},
    {62500.0f,  65000.0f,  Greet4Slot},
    {65700.0f,  68000.0f,  Greet5Slot},
    {69000.0f,  71000.0f,  Greet6Slot},
    {72000.0f,  74000.0f,  Greet7Slot},
    {77000.0f,  89500.0f,  MarnetSlot},    // the particle billboards
    {100000.0f, 110000.0f, DestroySlot},   // the twin spheres
    {110000.0f, 115000.0f, RingSlot},      // the spikeball
    {115000.0f, ToTheEnd,  ZuvSlot},       // the landscape, to the end
};
// clang-format on

const int SceneScheduleCount = int(sizeof SceneSchedule / sizeof SceneSchedule[0]);
const int OverlayScheduleCount = int(sizeof OverlaySchedule / sizeof OverlaySchedule[0]);

const Timeline ShowTimeline = {SceneSchedule, SceneScheduleCount, OverlaySchedule, OverlayScheduleCount,
                               DrawCard};

const ShowNeed ShowNeeds[] = {
    {nullptr, CreateQuadric, nullptr},
    {nullptr, SeedParticles, nullptr},
    {PrepareShowTextures, LoadShowTextures, DropPreparedShowTextures},
    {PrepareShowModels, LoadShowModels, DropPreparedShowModels},
};
const int ShowNeedCount = int(sizeof ShowNeeds / sizeof ShowNeeds[0]);
