// Placeholder until the glow filter lands.
#include "glow/glow.h"

unsigned int GlowFullTexture = 0;
unsigned int GlowHalfTexture = 0;
bool CreateGlowTargets() { return true; }
void ApplyGlow(float, float, float, float) {}
void DrawTargetQuad(int, int, int, int) {}
