// PNG decoding for the texture table, on libpng and without OpenGL: any file either decodes into
// 8-bit RGB or RGBA rows or is refused with a message, within fixed limits on memory.
#pragma once

#include <cstddef>

// Texels of the largest texture a picture may turn into (its sides rounded up to powers of two).
constexpr size_t MaxTextureTexels = size_t(4096) * 4096;

// A decoded picture: rows top first, tightly packed, 3 (RGB) or 4 (RGBA) bytes a pixel.
struct PngPicture {
    unsigned char* pixels = nullptr;  // malloc'ed; FreePngPicture releases it
    int width = 0;
    int height = 0;
    int channels = 0;
};

enum PngReadResult {
    PngReadOk,
    PngReadNoFile,       // the file cannot be opened
    PngReadNotPng,       // it does not start with the PNG signature
    PngReadDamaged,      // it does not decode (message says why), or is beyond the limits
    PngReadCloseFailed,  // it decoded but could not be closed
};

// Reads and decodes the PNG file at path. Pictures with alpha become RGBA, all others RGB (grey
// and palette pictures expanded, a tRNS chunk dropped); a picture with its own gamma value is
// corrected against the display gamma (VIEWING_GAMMA, 2.2 by default). Only with PngReadOk does
// picture hold pixels; with PngReadDamaged, message (of messageSize bytes) says why.
PngReadResult ReadPngFile(const char* path, PngPicture* picture, char* message, size_t messageSize);
void FreePngPicture(PngPicture* picture);

// The texture side for a picture side: the next power of two, but not beyond maxSide.
int TextureSide(int side, int maxSide);
