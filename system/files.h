// System layer: files read whole, and where this program's own file is.
#pragma once

#include <cstddef>
#include <string>

enum SystemReadResult {
    SystemReadOk,
    SystemReadCannotOpen,    // missing, not permitted, or not a file that can be read
    SystemReadFailed,        // the system reported an error while reading
    SystemReadNoRoom,        // the room, or the memory to read a stream into, ran out
    SystemReadKeptChanging,  // the file's size changed on every attempt to read it
};

// Where a whole-file read puts the bytes: the caller decides what memory that is.
struct SystemReadRoom {
    // Room for `bytes` bytes (more than 0), or null when there is none.
    char* (*take)(void* context, size_t bytes);
    // Gives back room from take that the read does not hand over: the file changed its size
    // meanwhile and is read again into new room, or the read failed.
    void (*giveBack)(void* context, char* room, size_t bytes);
    void* context;
};

// How many times a regular file whose size keeps changing while it is read is read at most.
constexpr int SystemReadAttempts = 3;

// Reads the file at path whole. On SystemReadOk *bytes is room taken from `room` holding the
// file (null for an empty file, for which nothing is taken), *size its length, and the caller
// owns the room; otherwise everything taken has been given back. A regular file is read at the
// size the system gives for it and must end there: one that turns out shorter or longer (someone
// writes it meanwhile) is measured and read again, SystemReadAttempts times in all. Files of no
// known size (pipes, devices) are read to their end, then copied into room of their length.
SystemReadResult SystemReadWholeFile(const char* path, const SystemReadRoom& room, char** bytes,
                                     size_t* size);

// The full path of this program's executable file, or empty when the system cannot say. argv0
// (the program's first argument) is the fallback where the system keeps no record of it: used
// when it names a file with a folder in it.
std::string SystemExecutablePath(const char* argv0);
