// A model file read whole into memory. No OpenGL here.
#pragma once

#include <cstddef>

// The text of a model file, read into memory.
struct FileText {
    char* text;
    size_t size;
    size_t mappedBytes;  // 0 for a heap buffer
};

// The whole file in memory, read once. False if it cannot be opened or read.
bool ReadWholeFile(const char* path, FileText* out);
// Frees the text that ReadWholeFile read.
void ReleaseFileText(const FileText& file);
