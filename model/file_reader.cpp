#include "model/file_reader.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads a file of unknown length (a pipe, an empty file) in growing chunks.
bool ReadStream(FILE* file, FileText* out) {
    size_t capacity = 1 << 16;
    size_t used = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    while (buffer) {
        if (used == capacity) {
            char* grown = capacity <= SIZE_MAX / 2
                              ? static_cast<char*>(std::realloc(buffer, capacity * 2))
                              : nullptr;
            if (!grown) break;
            buffer = grown;
            capacity *= 2;
        }
        size_t got = std::fread(buffer + used, 1, capacity - used, file);
        used += got;
        if (got == 0) {
            if (std::ferror(file)) break;
            *out = FileText{buffer, used, 0};
            return true;
        }
    }
    std::free(buffer);
    return false;
}

// Reads a regular file of known length into fresh anonymous pages, faulted in at once and on
// huge pages where the system allows: copying into them is cheaper than faulting small pages in
// one by one. (The file itself is not mapped: a file truncated by someone else while mapped
// would fault the reader.) A file that turns out longer or shorter than it said is read again
// as a stream.
bool ReadRegularFile(FILE* file, size_t size, FileText* out) {
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    madvise(map, size, MADV_HUGEPAGE);
    char* text = static_cast<char*>(map);
    const int fd = fileno(file);
    size_t used = 0;
    while (used < size) {
        ssize_t got = read(fd, text + used, size - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += size_t(got);
    }
    char extra;
    if (used == size && read(fd, &extra, 1) == 0) {
        *out = FileText{text, size, size};
        return true;
    }
    munmap(map, size);
    return false;
}

}  // namespace

bool ReadWholeFile(const char* path, FileText* out) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    struct stat info;
    bool ok = false;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        ok = ReadRegularFile(file, static_cast<size_t>(info.st_size), out);
    if (!ok && !std::ferror(file) && std::fseek(file, 0, SEEK_SET) == 0) ok = ReadStream(file, out);
    std::fclose(file);
    return ok;
}

void ReleaseFileText(const FileText& file) {
    if (file.mappedBytes)
        munmap(file.text, file.mappedBytes);
    else
        std::free(file.text);
}
