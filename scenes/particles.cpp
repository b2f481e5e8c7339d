// Placeholder until the particle billboards land.
#include "scenes/particles.h"

Vector3 ParticlePositions[ParticleCount];
int NextRandom() { return 0; }
void SeedParticles() {}
Vector3 Vector3Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Vector3Subtract(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
void DrawBillboards(const Vector3*, int, bool) {}
void DrawParticleScene() {}
void RunParticleEntry() {}
