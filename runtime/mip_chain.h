// The mipmap chain of a picture, built without OpenGL so that worker threads can build it: level 0
// is the picture resampled to sides that are powers of two, and each further level halves every
// side still above 1, down to 1x1.
#pragma once

#include "runtime/png_decode.h"

struct MipChain {
    int width = 0;  // of level 0
    int height = 0;
    int channels = 0;
    const unsigned char* top = nullptr;  // level 0: the picture's own pixels, or resampled
    unsigned char* resampled = nullptr;  // level 0 when the picture's sides were not powers of two
    unsigned char* below = nullptr;      // levels 1 and down, one after the other
};

// Builds the chain of picture with level 0's sides at most maxSide. The chain points into the
// picture's pixels, which must outlive it. False (and nothing held) when memory runs out.
bool BuildMipChain(const PngPicture& picture, int maxSide, MipChain* chain);
void FreeMipChain(MipChain* chain);

// The side of the next level down.
inline int HalfSide(int side) { return side > 1 ? side / 2 : 1; }
