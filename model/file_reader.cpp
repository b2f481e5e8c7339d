#include "model/file_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/huge_pages.h"

namespace {

// Files are read with read() into a buffer sized from fstat, not mapped: a mapped file that
// someone truncates while it is parsed faults the reader. The buffer is a mapping of its own,
// on huge pages when large (see huge_pages.h), and it is kept for the next file of the same
// thread, so that loading model after model touches the same, already present pages instead of
// faulting fresh ones in: here a fault costs more than copying its page from the page cache.
// Files larger than KeptMaxBytes get a mapping that is not kept.
struct KeptBuffer {
    char* text = nullptr;
    size_t capacity = 0;
    ~KeptBuffer() {
        if (text) munmap(text, capacity);
    }
};
thread_local KeptBuffer Kept;
constexpr size_t KeptMaxBytes = size_t(16) << 20;

char EmptyText[1];

// A file whose size keeps changing while it is read is read again this many times at most.
constexpr int ReadAttempts = 3;

bool ReadAll(int fd, char* buffer, size_t size, size_t* used) {
    *used = 0;
    while (*used < size) {
        ssize_t got = read(fd, buffer + *used, size - *used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        *used += size_t(got);
    }
    return true;
}

// Reads a file of unknown length (a pipe, a special file) in growing chunks.
bool ReadStream(int fd, FileText* out) {
    size_t capacity = 1 << 16;
    size_t used = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    while (buffer) {
        if (used == capacity) {
            char* grown =
                capacity <= SIZE_MAX / 2 ? static_cast<char*>(std::realloc(buffer, capacity * 2)) : nullptr;
            if (!grown) break;
            buffer = grown;
            capacity *= 2;
        }
        ssize_t got = read(fd, buffer + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        if (got == 0) {
            *out = FileText{buffer, used, 0, false};
            return true;
        }
        used += size_t(got);
    }
    std::free(buffer);
    return false;
}

// Room for size bytes: the kept buffer, grown if need be, or a mapping of its own.
bool GetBuffer(size_t size, FileText* out) {
    if (size > KeptMaxBytes) {
        size_t mapped = size;
        void* map = MapLargeBuffer(&mapped);
        if (!map) return false;
        *out = FileText{static_cast<char*>(map), size, mapped, false};
        return true;
    }
    if (Kept.capacity < size) {
        if (Kept.text) munmap(Kept.text, Kept.capacity);  // nothing in it is needed: no copy
        size_t mapped = size;
        Kept.text = static_cast<char*>(MapLargeBuffer(&mapped));
        Kept.capacity = Kept.text ? mapped : 0;
        if (!Kept.text) return false;
    }
    *out = FileText{Kept.text, size, 0, true};
    return true;
}

// Reads a regular file whole. Its size comes from fstat; a file that turns out shorter or
// longer than it said (someone writes it meanwhile) is measured and read again, a few times
// at most.
bool ReadRegularFile(int fd, const char* path, size_t size, FileText* out) {
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        FileText text{};
        if (!GetBuffer(size, &text)) return false;
        size_t used = 0;
        char extra;
        bool ok = ReadAll(fd, text.text, size, &used);
        if (ok && used == size && pread(fd, &extra, 1, off_t(size)) == 0) {
            *out = text;
            return true;
        }
        ReleaseFileText(text);
        struct stat info;
        if (!ok || fstat(fd, &info) != 0 || info.st_size < 0 || lseek(fd, 0, SEEK_SET) != 0) {
            return false;
        }
        size = size_t(info.st_size);
        if (size == 0) {
            *out = FileText{EmptyText, 0, 0, false};
            return true;
        }
    }
    std::fprintf(stderr, "%s: the file kept changing while it was read; not loaded\n", path);
    return false;
}

}  // namespace

bool ReadWholeFile(const char* path, FileText* out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = false;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size == 0) {
            *out = FileText{EmptyText, 0, 0, false};
            ok = true;
        } else {
            ok = ReadRegularFile(fd, path, size_t(info.st_size), out);
        }
    } else {
        ok = ReadStream(fd, out);
    }
    close(fd);
    return ok;
}

void ReleaseFileText(const FileText& file) {
    if (file.mappedBytes) {
        munmap(file.text, file.mappedBytes);
    } else if (!file.kept && file.text != EmptyText) {
        std::free(file.text);
    }
}
