// Placeholder until the quadric scenes land.
#include "scenes/quadric_scenes.h"

void* Quadric = nullptr;
void CreateQuadric() {}
void DrawSphereScene(TextureSlot, int) {}
void DrawRingTunnel() {}
void DrawTwinSpheres() {}
void RunSphereSceneEntry() {}
void RunRingTunnelEntry() {}
void RunTwinSpheresEntry() {}
