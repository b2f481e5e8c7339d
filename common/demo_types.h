// Types shared by every subsystem of the show.
#pragma once

#include <cstdint>

struct Vector3 {
    float x, y, z;
};

struct TexCoord2 {
    float u, v;
};

// Index into the texture table: the show's slots are in scenes/show_textures.h.
typedef int TextureSlot;

// The glow a scene lays over itself: its blur radius and pass counts, fixed for the scene.
struct GlowShape {
    float radius;
    float basePasses;
    float addPasses;
};

// Parameters of one application of the glow filter (glow/glow.h): the scene's shape with the
// frame's intensity.
struct GlowSettings {
    float radius;
    float basePasses;
    float addPasses;
    float intensity;
};

// What a scene's glow intensity follows: the lowest spectrum bin (the bass) or the beat ramp.
enum GlowInput { GlowFollowsBass, GlowFollowsBeatRamp };

// A scene's glow intensity for the frame: input * scale + base, worked out in double precision and
// rounded to float. Scale and base are doubles so that a row can hold a float constant widened
// (double(0.6f)) as well as a double one (0.6); the two give different pictures.
struct GlowIntensityForm {
    GlowInput input;
    double scale;
    double base;
};

// One scene of the timeline: its window, the operation that draws it, and the glow laid over it,
// whose intensity `intensity` forms each frame from the music.
// Both ends are open; an open-ended entry has endMs = +infinity.
struct SceneEntry {
    float startMs;
    float endMs;
    void (*draw)();
    GlowShape glow;
    GlowIntensityForm intensity;
};

// A time window in which an overlay card is drawn.
struct OverlayEntry {
    float startMs;
    float endMs;
    TextureSlot slot;
};

// The fixed design size: the canvas, the window's client area, the glow targets.
constexpr int DesignWidth = 800;
constexpr int DesignHeight = 600;

// The overlay space the cards and the letterbox bars are drawn in: 640 x 480 units, origin top
// left, y down, stretched over the whole canvas.
constexpr int OverlayColumns = 640;
constexpr int OverlayRows = 480;
// The band between the letterbox bars: overlay rows 130 to 350; the bars cover the rest.
constexpr int BandTopRows = 130;
constexpr int BandBottomRows = 350;

// The first clock value at which the show has ended: 122.3 s of music.
constexpr int ShowEndMs = 122300;
