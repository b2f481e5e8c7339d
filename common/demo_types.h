// Types shared by every subsystem of the show.
#pragma once

#include <cstdint>

struct Vector3 {
    float x, y, z;
};

struct TexCoord2 {
    float u, v;
};

// Index into TextureTable, 0-20.
typedef int TextureSlot;

// Parameters of one application of the glow filter (glow/glow.h).
struct GlowSettings {
    float radius;
    float basePasses;
    float addPasses;
    float intensity;
};

// A time window of the timeline with the operation that draws the scene and applies its glow.
// Both ends are open; an open-ended entry has endMs = +infinity.
struct SceneEntry {
    float startMs;
    float endMs;
    void (*run)();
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
