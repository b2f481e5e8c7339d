// Files on POSIX systems: read() into the caller's room, sized from fstat.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool ReadAll(int fd, char* buffer, size_t size, size_t* used) {
    *used = 0;
    while (*used < size) {
        const ssize_t got = read(fd, buffer + *used, size - *used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        *used += size_t(got);
    }
    return true;
}

// A file of no known length (a pipe, a device) in growing chunks, then copied into the room.
PlatformReadResult ReadStream(int fd, const PlatformReadRoom& room, char** bytes, size_t* size) {
    size_t capacity = 1 << 16;
    size_t used = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    PlatformReadResult result = PlatformReadNoRoom;
    while (buffer) {
        if (used == capacity) {
            char* grown =
                capacity <= SIZE_MAX / 2 ? static_cast<char*>(std::realloc(buffer, capacity * 2)) : nullptr;
            if (!grown) break;
            buffer = grown;
            capacity *= 2;
        }
        const ssize_t got = read(fd, buffer + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result = PlatformReadFailed;
            break;
        }
        if (got == 0) {
            char* kept = used > 0 ? room.take(room.context, used) : nullptr;
            if (used > 0 && !kept) break;
            if (used > 0) std::memcpy(kept, buffer, used);
            std::free(buffer);
            *bytes = kept;
            *size = used;
            return PlatformReadOk;
        }
        used += size_t(got);
    }
    std::free(buffer);
    return result;
}

// A regular file at the size fstat gave; one that turns out shorter or longer than that is
// measured and read again. Reading (rather than mapping the file) leaves nothing to fault when
// someone truncates the file while its text is in use.
PlatformReadResult ReadRegularFile(int fd, size_t fileSize, const PlatformReadRoom& room, char** bytes,
                                   size_t* size) {
    for (int attempt = 0; attempt < PlatformReadAttempts; ++attempt) {
        char* buffer = room.take(room.context, fileSize);
        if (!buffer) return PlatformReadNoRoom;
        size_t used = 0;
        char extra;
        const bool ok = ReadAll(fd, buffer, fileSize, &used);
        if (ok && used == fileSize && pread(fd, &extra, 1, off_t(fileSize)) == 0) {
            *bytes = buffer;
            *size = fileSize;
            return PlatformReadOk;
        }
        room.giveBack(room.context, buffer, fileSize);
        struct stat info;
        if (!ok || fstat(fd, &info) != 0 || info.st_size < 0 || lseek(fd, 0, SEEK_SET) != 0)
            return PlatformReadFailed;
        fileSize = size_t(info.st_size);
        if (fileSize == 0) {
            *bytes = nullptr;
            *size = 0;
            return PlatformReadOk;
        }
    }
    return PlatformReadKeptChanging;
}

}  // namespace

PlatformReadResult PlatformReadWholeFile(const char* path, const PlatformReadRoom& room, char** bytes,
                                         size_t* size) {
    *bytes = nullptr;
    *size = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PlatformReadCannotOpen;
    struct stat info;
    PlatformReadResult result = PlatformReadFailed;
    if (fstat(fd, &info) != 0) {
        result = PlatformReadFailed;
    } else if (S_ISDIR(info.st_mode)) {
        result = PlatformReadCannotOpen;
    } else if (!S_ISREG(info.st_mode)) {
        result = ReadStream(fd, room, bytes, size);
    } else if (info.st_size > 0) {
        result = ReadRegularFile(fd, size_t(info.st_size), room, bytes, size);
    } else {
        result = PlatformReadOk;
    }
    close(fd);
    return result;
}

std::string PlatformExecutablePath(const char* argv0) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) return std::string(buffer, size_t(length));
    // Without /proc: argv[0] names the program's file when it holds a slash.
    if (argv0 && std::strchr(argv0, '/')) {
        // Given a null buffer, realpath allocates the result, which has to be released with free;
        // it returns null when the file does not exist.
        char* resolved = realpath(argv0, nullptr);
        if (resolved) {
            std::string path = resolved;
            std::free(resolved);
            return path;
        }
    }
    return std::string();
}
