// Placeholder until the texture loader lands.
#include "runtime/texture_table.h"

unsigned int TextureTable[TextureSlotCount];
void LoadTextureTable() {}
unsigned int LoadPngTexture(const char*, int, int, int) { return 0; }
