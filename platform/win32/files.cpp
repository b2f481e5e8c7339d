// Files on Windows: ReadFile into the caller's room (binary, no text-mode translation), sized from
// GetFileSizeEx; paths are UTF-8.
#include "platform/files.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    wide.resize(size_t(length) - 1);
    return wide;
}

// ReadFile takes at most a DWORD at a time. *used stops short only at the end of the file.
bool ReadAll(HANDLE file, char* buffer, size_t size, size_t* used) {
    *used = 0;
    while (*used < size) {
        const size_t left = size - *used;
        const DWORD chunk = left > (DWORD(1) << 30) ? (DWORD(1) << 30) : DWORD(left);
        DWORD got = 0;
        if (!ReadFile(file, buffer + *used, chunk, &got, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE;
        if (got == 0) break;
        *used += got;
    }
    return true;
}

// A file of no known length (a pipe, a console) in growing chunks, then copied into the room.
PlatformReadResult ReadStream(HANDLE file, const PlatformReadRoom& room, char** bytes, size_t* size) {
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
        const size_t left = capacity - used;
        DWORD got = 0;
        const BOOL ok = ReadFile(file, buffer + used, left > (DWORD(1) << 30) ? (DWORD(1) << 30) : DWORD(left),
                                 &got, nullptr);
        if (!ok && GetLastError() != ERROR_BROKEN_PIPE) {
            result = PlatformReadFailed;
            break;
        }
        if (got == 0) {  // the end, or the writer closed its end of the pipe
            char* kept = used > 0 ? room.take(room.context, used) : nullptr;
            if (used > 0 && !kept) break;
            if (used > 0) std::memcpy(kept, buffer, used);
            std::free(buffer);
            *bytes = kept;
            *size = used;
            return PlatformReadOk;
        }
        used += got;
    }
    std::free(buffer);
    return result;
}

// A regular file at the size the system gave; one that turns out shorter or longer than that is
// measured and read again.
PlatformReadResult ReadRegularFile(HANDLE file, size_t fileSize, const PlatformReadRoom& room, char** bytes,
                                   size_t* size) {
    for (int attempt = 0; attempt < PlatformReadAttempts; ++attempt) {
        char* buffer = room.take(room.context, fileSize);
        if (!buffer) return PlatformReadNoRoom;
        size_t used = 0;
        char extra;
        DWORD more = 1;
        const bool ok = ReadAll(file, buffer, fileSize, &used);
        if (ok && used == fileSize && ReadFile(file, &extra, 1, &more, nullptr) && more == 0) {
            *bytes = buffer;
            *size = fileSize;
            return PlatformReadOk;
        }
        room.giveBack(room.context, buffer, fileSize);
        LARGE_INTEGER length, start = {};
        if (!ok || !GetFileSizeEx(file, &length) || length.QuadPart < 0 ||
            !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
            return PlatformReadFailed;
        fileSize = size_t(length.QuadPart);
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
    const std::wstring wide = Wide(path);
    if (wide.empty()) return PlatformReadCannotOpen;
    // Others may go on writing, renaming or deleting it meanwhile, as on POSIX systems. A folder
    // does not open without FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return PlatformReadCannotOpen;
    PlatformReadResult result = PlatformReadFailed;
    LARGE_INTEGER length;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        result = ReadStream(file, room, bytes, size);
    } else if (!GetFileSizeEx(file, &length) || length.QuadPart < 0 ||
               uint64_t(length.QuadPart) > uint64_t(SIZE_MAX)) {
        result = PlatformReadFailed;
    } else if (length.QuadPart > 0) {
        result = ReadRegularFile(file, size_t(length.QuadPart), room, bytes, size);
    } else {
        result = PlatformReadOk;
    }
    CloseHandle(file);
    return result;
}

std::string PlatformExecutablePath(const char*) {
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &wide[0], DWORD(wide.size()));
        if (length == 0) return std::string();
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        if (wide.size() >= 32768) return std::string();
        wide.resize(wide.size() * 2);
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string path(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), &path[0], bytes, nullptr, nullptr);
    // Forward slashes, which Windows takes as well: callers split paths at '/'.
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}
