// Whole-file reads, the same on every system: a regular file at the size the system gives, read
// again when it turns out shorter or longer; a stream to its end.
#include "system/system_file.h"
#include "system/files.h"

#include <cstdlib>
#include <cstring>

namespace {

// *used stops short of size only at the end of the file.
bool ReadAll(SystemFile* file, char* buffer, size_t size, size_t* used) {
    *used = 0;
    while (*used < size) {
        const long long got = SystemReadFile(file, buffer + *used, size - *used);
        if (got < 0) return false;
        if (got == 0) break;
        *used += size_t(got);
    }
    return true;
}

// A file of no known length (a pipe, a device) in growing chunks, then copied into the room.
SystemReadResult ReadStream(SystemFile* file, const SystemReadRoom& room, char** bytes, size_t* size) {
    size_t capacity = 1 << 16;
    size_t used = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    SystemReadResult result = SystemReadNoRoom;
    while (buffer) {
        if (used == capacity) {
            char* grown =
                capacity <= SIZE_MAX / 2 ? static_cast<char*>(std::realloc(buffer, capacity * 2)) : nullptr;
            if (!grown) break;
            buffer = grown;
            capacity *= 2;
        }
        const long long got = SystemReadFile(file, buffer + used, capacity - used);
        if (got < 0) {
            result = SystemReadFailed;
            break;
        }
        if (got == 0) {
            char* kept = used > 0 ? room.take(room.context, used) : nullptr;
            if (used > 0 && !kept) break;
            if (used > 0) std::memcpy(kept, buffer, used);
            std::free(buffer);
            *bytes = kept;
            *size = used;
            return SystemReadOk;
        }
        used += size_t(got);
    }
    std::free(buffer);
    return result;
}

// A regular file at the size the system gave; one that turns out shorter or longer than that is
// measured and read again. Reading (rather than mapping the file) leaves nothing to fault when
// someone truncates the file while its text is in use.
SystemReadResult ReadRegularFile(SystemFile* file, size_t fileSize, const SystemReadRoom& room, char** bytes,
                                 size_t* size) {
    for (int attempt = 0; attempt < SystemReadAttempts; ++attempt) {
        char* buffer = room.take(room.context, fileSize);
        if (!buffer) return SystemReadNoRoom;
        size_t used = 0;
        char extra;
        const bool ok = ReadAll(file, buffer, fileSize, &used);
        if (ok && used == fileSize && SystemReadFile(file, &extra, 1) == 0) {
            *bytes = buffer;
            *size = fileSize;
            return SystemReadOk;
        }
        room.giveBack(room.context, buffer, fileSize);
        SystemFileKind kind;
        uint64_t length = 0;
        if (!ok || !SystemFileKindAndSize(file, &kind, &length) || length > uint64_t(SIZE_MAX) ||
            !SystemRewindFile(file))
            return SystemReadFailed;
        fileSize = size_t(length);
        if (fileSize == 0) {
            *bytes = nullptr;
            *size = 0;
            return SystemReadOk;
        }
    }
    return SystemReadKeptChanging;
}

}  // namespace

SystemReadResult SystemReadWholeFile(const char* path, const SystemReadRoom& room, char** bytes,
                                     size_t* size) {
    *bytes = nullptr;
    *size = 0;
    SystemFile* file = SystemOpenFile(path);
    if (!file) return SystemReadCannotOpen;
    SystemFileKind kind;
    uint64_t length = 0;
    SystemReadResult result = SystemReadFailed;
    if (!SystemFileKindAndSize(file, &kind, &length)) {
        result = SystemReadFailed;
    } else if (kind == SystemFileFolder) {
        result = SystemReadCannotOpen;
    } else if (kind == SystemFileStream) {
        result = ReadStream(file, room, bytes, size);
    } else if (length > uint64_t(SIZE_MAX)) {
        result = SystemReadNoRoom;
    } else if (length > 0) {
        result = ReadRegularFile(file, size_t(length), room, bytes, size);
    } else {
        result = SystemReadOk;
    }
    SystemCloseFile(file);
    return result;
}
