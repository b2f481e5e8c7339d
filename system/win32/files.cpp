// Files on Windows: the whole-file reader's open, read and size on file handles (binary, no
// text-mode translation; paths are UTF-8), and this program's own path.
#include "system/system_file.h"
#include "system/files.h"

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

}  // namespace

struct SystemFile {
    HANDLE handle;
};

SystemFile* SystemOpenFile(const char* path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return nullptr;
    // Others may go on writing, renaming or deleting it meanwhile, as on POSIX systems. A folder
    // does not open without FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return new SystemFile{handle};
}

bool SystemFileKindAndSize(SystemFile* file, SystemFileKind* kind, uint64_t* size) {
    if (GetFileType(file->handle) != FILE_TYPE_DISK) {
        *kind = SystemFileStream;
        *size = 0;
        return true;
    }
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file->handle, &length) || length.QuadPart < 0) return false;
    *kind = SystemFileRegular;
    *size = uint64_t(length.QuadPart);
    return true;
}

long long SystemReadFile(SystemFile* file, char* buffer, size_t bytes) {
    // ReadFile takes at most a DWORD at a time; a pipe whose writer has gone reads as its end.
    const DWORD chunk = bytes > (DWORD(1) << 30) ? (DWORD(1) << 30) : DWORD(bytes);
    DWORD got = 0;
    if (!ReadFile(file->handle, buffer, chunk, &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long long>(got);
}

bool SystemRewindFile(SystemFile* file) {
    LARGE_INTEGER start = {};
    return SetFilePointerEx(file->handle, start, nullptr, FILE_BEGIN) != 0;
}

void SystemCloseFile(SystemFile* file) {
    CloseHandle(file->handle);
    delete file;
}

std::string SystemExecutablePath(const char*) {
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
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string path(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), &path[0], bytes, nullptr, nullptr);
    // Forward slashes, which Windows takes as well: callers split paths at '/'.
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}
