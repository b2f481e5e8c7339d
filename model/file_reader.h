// A model file read whole into memory. No OpenGL here.
#pragma once

#include <cstddef>

// The text of a model file, read into memory.
struct FileText {
    char* text;
    size_t size;
    size_t mappedBytes;  // a mapping of that many bytes, or 0
    bool kept;           // the reader's kept buffer (see file_reader.cpp)
};

// The whole file in memory, read once. False if it cannot be opened or read; a file that keeps
// changing while it is read is reported on stderr.
bool ReadWholeFile(const char* path, FileText* out);
// Gives back the text that ReadWholeFile read.
void ReleaseFileText(const FileText& file);
