// Texture table: the 21 pictures of the show, loaded from PNG files at startup.
#pragma once

#include "common/demo_types.h"

// The slots of the table, named after their pictures, with what draws them.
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

// OpenGL texture names by slot, as the table's record holds them; 0 means the picture failed to
// load. Only LoadTextureTable writes them (tests put their own textures in).
extern unsigned int (&TextureTable)[TextureSlotCount];

// The texture name to bind for slot: its table entry, or 0 (no texture) for a slot outside the
// table.
unsigned int SlotTexture(TextureSlot slot);

// Starts decoding the table's pictures (and computing their mipmap chains) on worker threads;
// needs no context, so the startup calls it before creating one.
void PrepareTextureTable();
// Waits for the workers and releases what they prepared (a startup that stops before loading).
void DropPreparedTextureTable();
// Loads every slot from data/textures (relative to the working directory). Needs a current context.
// Uploads what PrepareTextureTable decoded, waiting for each picture in turn, or decodes each file
// here when nothing was prepared; the OpenGL calls are the same either way.
void LoadTextureTable();
