// Quadric scenes: the textured sphere, the ring tunnel and the twin spheres.
#pragma once

#include "common/demo_types.h"

void CreateQuadric();
void DrawTexturedSphere(TextureSlot slot, int fieldOfView);
void DrawRingTunnelScene();
void DrawTwinSpheresScene();

// The sphere scene as the timeline shows it: the tunnel picture, a 90-degree field of view.
void DrawSphereScene();
