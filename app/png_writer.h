// Writes 8-bit RGB PNG files (the headless renderer's output).
#pragma once

// rgba: width * height * 4 bytes, top row first; the alpha channel is dropped. On failure nothing
// is left at path and errno says why.
bool WriteRgbPng(const char* path, const unsigned char* rgba, int width, int height);
