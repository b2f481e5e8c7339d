// Particle billboards: a seeded cloud of camera-facing quads, drawn twice additively.
#pragma once

#include <cstdint>

#include "common/demo_types.h"

constexpr int ParticleCount = 200;

// Everything the particle scene owns: the cloud and the random generator that seeds it, the show's
// only user of random numbers.
struct ParticleState {
    Vector3 positions[ParticleCount] = {};
    // Starts at 1 with the process and is never reset by the show, so every seeding continues the
    // sequence where the previous one stopped.
    uint32_t randomState = 1;
};
extern ParticleState Particles;

int NextRandom();
// Back to the generator's state at process start (a fresh run); nothing else resets it.
void RestartRandom();
void SeedParticles();
Vector3 Vector3Add(Vector3 a, Vector3 b);
Vector3 Vector3Subtract(Vector3 a, Vector3 b);
void DrawBillboards(const Vector3* positions, int count, bool animate);
void DrawParticleScene();
