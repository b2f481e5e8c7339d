// Glow post-process: a multipass glow over two rectangle textures, read from the canvas.
#pragma once

#include "common/demo_types.h"
#include "glow/visible_rows.h"

extern unsigned int GlowFullTexture;  // capture of the scene, the canvas's size
extern unsigned int GlowHalfTexture;  // working image: the canvas's integer half, at most the design's

// Creates both targets at the current canvas size in the current context.
bool CreateGlowTargets();
// Gives the existing targets the current canvas size (after the canvas was resized).
void ResizeGlowTargets();
// Lays the glow of the finished scene in the canvas over it; each scene entry calls it once.
void ApplyGlow(const GlowSettings& settings);
// The settings with the intensity of this frame: the scenes keep radius and passes fixed and
// follow the music with the intensity.
inline GlowSettings WithIntensity(GlowSettings settings, float intensity) {
    settings.intensity = intensity;
    return settings;
}
// The rows whose contents reach canvasRows of ApplyGlow's result, for a blur of up to `taps` taps.
void GlowReachRows(RowSpan canvasRows, int taps, GlowRows* rows);
// The taps on each side that ApplyGlow's blur reads with these settings.
int GlowTaps(const GlowSettings& settings);
// Issues one textured unit quad; only between glBegin(GL_QUADS) and glEnd.
void DrawTargetQuad(int width, int height, int offsetX, int offsetY);
