// Quadric scenes: the textured sphere, the ring tunnel and the twin spheres.
#pragma once

#include "common/demo_types.h"

extern void* Quadric;  // the shared GLU quadric (GLUquadric*)

void CreateQuadric();
void DrawSphereScene(TextureSlot slot, int fieldOfView);
void DrawRingTunnel();
void DrawTwinSpheres();

// Timeline entries: draw, then glow.
void RunSphereSceneEntry();
void RunRingTunnelEntry();
void RunTwinSpheresEntry();
