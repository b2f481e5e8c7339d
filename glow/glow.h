// Glow post-process: a multipass glow over two rectangle textures, read from the canvas.
#pragma once

extern unsigned int GlowFullTexture;  // 800x600 capture of the scene
extern unsigned int GlowHalfTexture;  // 400x300 working image

bool CreateGlowTargets();
void ApplyGlow(float radius, float basePasses, float addPasses, float intensity);
// Issues one textured unit quad; only between glBegin(GL_QUADS) and glEnd.
void DrawTargetQuad(int width, int height, int offsetX, int offsetY);
