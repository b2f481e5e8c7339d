// The show's pictures: the texture table's slots, named after their pictures, with what draws them.
#pragma once

#include "common/demo_types.h"
#include "runtime/texture_table.h"

constexpr TextureSlot BallSlot = 0;    // never drawn
constexpr TextureSlot TunnelSlot = 1;  // sphere, torus, spikeball and landscape scenes
constexpr TextureSlot ZuvSlot = 2;     // card over the sphere and the landscape
constexpr TextureSlot QuilloSlot = 3;  // card over the torus
constexpr TextureSlot MarnetSlot = 4;  // card over the particles
constexpr TextureSlot DobrixSlot = 5;  // never drawn
constexpr TextureSlot Greet1Slot = 6;  // greeting cards over the ribbon curves, 1 to 7
constexpr TextureSlot Greet2Slot = 7;
constexpr TextureSlot Greet3Slot = 8;
constexpr TextureSlot Greet4Slot = 9;
constexpr TextureSlot Greet5Slot = 10;
constexpr TextureSlot Greet6Slot = 11;
constexpr TextureSlot Greet7Slot = 12;
constexpr TextureSlot Greet8Slot = 13;    // never drawn
constexpr TextureSlot ParticleSlot = 14;  // particle billboards
constexpr TextureSlot DemoNameSlot = 15;  // card over the ring tunnel
constexpr TextureSlot PelwinSlot = 16;    // twin spheres scene
constexpr TextureSlot SpikeSlot = 17;     // never drawn
constexpr TextureSlot CreditsSlot = 18;   // never drawn
constexpr TextureSlot DestroySlot = 19;   // card over the twin spheres
constexpr TextureSlot RingSlot = 20;      // card over the spikeball
constexpr int TextureSlotCount = 21;
static_assert(TextureSlotCount <= MaxTextureSlots, "the texture table holds every slot");

// The files of the slots, in slot order, from data/textures.
extern const TextureList ShowTextures;

// The texture table with the show's pictures: decoding started ahead (no context needed), the
// upload (a current context), and the preparation dropped (a start-up that stops before loading).
void PrepareShowTextures();
void LoadShowTextures();
void DropPreparedShowTextures();
