// Texture table: the 21 pictures of the show, loaded from PNG files at startup.
#pragma once

#include "common/demo_types.h"

constexpr int TextureSlotCount = 21;

// OpenGL texture names by slot; 0 means the picture failed to load.
extern unsigned int TextureTable[TextureSlotCount];

// Loads every slot from data/textures (relative to the working directory). Needs a current context.
void LoadTextureTable();

// Loads one PNG file into a new 2D texture with the given wrap and filters, building the mipmap
// chain. Returns the texture name, or 0 if the file cannot be read or decoded (the generated
// name stays allocated and bound, without an image).
unsigned int LoadPngTexture(const char* path, int wrap, int minFilter, int magFilter);
