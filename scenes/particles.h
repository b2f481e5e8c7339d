// Particle billboards: a seeded cloud of camera-facing quads, drawn twice additively.
#pragma once

#include "common/demo_types.h"

constexpr int ParticleCount = 200;
extern Vector3 ParticlePositions[ParticleCount];

int NextRandom();
// Back to the generator's state at process start (a fresh run); nothing else resets it.
void RestartRandom();
void SeedParticles();
Vector3 Vector3Add(Vector3 a, Vector3 b);
Vector3 Vector3Subtract(Vector3 a, Vector3 b);
void DrawBillboards(const Vector3* positions, int count, bool animate);
void DrawParticleScene();

void RunParticleEntry();
