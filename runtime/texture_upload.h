// Loading one picture file into a texture, in two halves: the preparation needs no OpenGL (a
// worker thread may do it), the upload needs the current context. Shared by the texture table
// and LoadPngTexture.
#pragma once

#include "runtime/mip_chain.h"
#include "runtime/png_decode.h"

struct PreparedPicture {
    PngReadResult result = PngReadNoFile;
    char message[160] = {};  // why a damaged file did not decode
    PngPicture picture;
    MipChain chain;           // built for sides without the driver's limit
    bool chainBuilt = false;  // false after a good read: out of memory while building the chain
};

// Reads, decodes and builds the chain of the file at path.
void PreparePicture(const char* path, PreparedPicture* prepared);
void ReleasePrepared(PreparedPicture* prepared);

// A new texture name, bound to GL_TEXTURE_2D, with the wrap on both axes and the filters: the
// calls made before the file is read.
unsigned int NewBoundTexture(int wrap, int minFilter, int magFilter);
// Uploads a prepared picture into the bound texture named name and says on stderr what failed (a
// missing file fails silently). Returns name, or 0 when the picture did not load (the name stays
// allocated and bound, without an image).
unsigned int FinishTexture(const char* path, const PreparedPicture& prepared, unsigned int name);

// Loads one PNG file into a new 2D texture with the given wrap and filters, building the mipmap
// chain. Returns the texture name, or 0 if the file cannot be read or decoded (the generated
// name stays allocated and bound, without an image).
unsigned int LoadPngTexture(const char* path, int wrap, int minFilter, int magFilter);
