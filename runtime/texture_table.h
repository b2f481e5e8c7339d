// Texture table: a list of pictures (the show's), loaded from PNG files at startup.
#pragma once

#include "common/demo_types.h"

// One picture of a table: its file (relative to the working directory) and how it is sampled
// (OpenGL's wrap mode and filters).
struct TextureFile {
    const char* path;
    int wrap;
    int minFilter;
    int magFilter;
};

// A table's pictures, one per slot in slot order. The show's is ShowTextures (scenes/).
struct TextureList {
    const TextureFile* files;
    int count;
};

// The most slots a table holds.
constexpr int MaxTextureSlots = 32;

// OpenGL texture names by slot, as the table's record holds them; 0 means the picture failed to
// load. Only LoadTextureTable writes them (tests put their own textures in).
extern unsigned int (&TextureTable)[MaxTextureSlots];

// The texture name to bind for slot: its table entry, or 0 (no texture) for a slot outside the
// table.
unsigned int SlotTexture(TextureSlot slot);

// Starts decoding the table's pictures (and computing their mipmap chains) on worker threads;
// needs no context, so the startup calls it before creating one.
void PrepareTextureTable(const TextureList& list);
// Waits for the workers and releases what they prepared (a startup that stops before loading).
void DropPreparedTextureTable();
// Loads every slot from data/textures (relative to the working directory). Needs a current context.
// Uploads what PrepareTextureTable decoded, waiting for each picture in turn, or decodes each file
// here when nothing was prepared; the OpenGL calls are the same either way.
void LoadTextureTable(const TextureList& list);
