// What each system's files layer gives the whole-file reader (system/whole_file.cpp):
// an open file, its kind and size, reads, and a way back to its start. Inside system/ only.
#pragma once

#include <cstddef>
#include <cstdint>

struct SystemFile;

enum SystemFileKind { SystemFileRegular, SystemFileStream, SystemFileFolder };

// Opens path for reading (others may go on writing it). Null when it cannot be opened.
SystemFile* SystemOpenFile(const char* path);
// The kind of file and, for a regular one, its size now. False when the system cannot say.
bool SystemFileKindAndSize(SystemFile* file, SystemFileKind* kind, uint64_t* size);
// Reads up to `bytes` bytes at the current position: how many were read, 0 at the end (also a
// pipe whose writer has gone), -1 on an error. Interrupted reads are taken up again.
long long SystemReadFile(SystemFile* file, char* buffer, size_t bytes);
// Back to the file's start. False on an error.
bool SystemRewindFile(SystemFile* file);
void SystemCloseFile(SystemFile* file);
