// Files on POSIX systems: the whole-file reader's open, read and size on file descriptors, and
// this program's own path.
#include "system/system_file.h"
#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Wraps one POSIX file descriptor so that the whole-file reader can open, measure, read and rewind
// a file without system calls of its own. SystemOpenFile allocates the record, the calls after it
// share its read position, and SystemCloseFile ends both descriptor and record.
// SystemExecutablePath stands apart and uses no such record.
struct SystemFile {
    int fd;
};

SystemFile* SystemOpenFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return new SystemFile{fd};
}

bool SystemFileKindAndSize(SystemFile* file, SystemFileKind* kind, uint64_t* size) {
    struct stat info;
    // st_size is signed: a negative value is refused before the cast below could turn it into a
    // huge size.
    if (fstat(file->fd, &info) != 0 || info.st_size < 0) return false;
    *kind = S_ISDIR(info.st_mode)   ? SystemFileFolder
            : S_ISREG(info.st_mode) ? SystemFileRegular
                                    : SystemFileStream;
    *size = uint64_t(info.st_size);
    return true;
}

long long SystemReadFile(SystemFile* file, char* buffer, size_t bytes) {
    for (;;) {
        const ssize_t got = read(file->fd, buffer, bytes);
        if (got < 0 && errno == EINTR) continue;
        return got < 0 ? -1 : static_cast<long long>(got);
    }
}

bool SystemRewindFile(SystemFile* file) { return lseek(file->fd, 0, SEEK_SET) == 0; }

void SystemCloseFile(SystemFile* file) {
    close(file->fd);
    delete file;
}

std::string SystemExecutablePath(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating zero; the length it returns marks the end of the path.
    if (length > 0) return std::string(buffer, size_t(length));
    // Without /proc: argv[0] names the program's file when it holds a slash.
    if (argv0 && std::strchr(argv0, '/')) {
        // Given null, realpath allocates its result with malloc, hence the free below.
        char* resolved = realpath(argv0, nullptr);
        if (resolved) {
            std::string path = resolved;
            std::free(resolved);
            return path;
        }
    }
    return std::string();
}
