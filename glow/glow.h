// Glow post-process: a multipass glow over two rectangle textures, read from the canvas.
#pragma once

#include "common/demo_types.h"
#include "glow/frame_rows.h"

extern unsigned int GlowFullTexture;  // capture of the scene, the canvas's size
extern unsigned int GlowHalfTexture;  // working image: the canvas's integer half, at most the design's

// Creates both targets at the current canvas size in the current context.
bool CreateGlowTargets();
// Gives the existing targets the current canvas size (after the canvas was resized).
void ResizeGlowTargets();
// Lays the glow of the finished scene in the canvas over it; each scene entry calls it once. A
// limited frame's passes shade only its rows (the composer decides them, GlowReachRows).
void ApplyGlow(const GlowSettings& settings, const FrameRows& rows = WholeFrame);
// The rows whose contents reach canvasRows of ApplyGlow's result, for a blur of up to `taps` taps:
// a limited frame's rows, with the shown rows canvasRows' reach.
FrameRows GlowReachRows(RowSpan canvasRows, int taps);
// The taps on each side that ApplyGlow's blur reads for a radius.
int GlowTaps(float radius);
// Issues one textured unit quad; only between glBegin(GL_QUADS) and glEnd.
void DrawTargetQuad(int width, int height, int offsetX, int offsetY);
