// Durable renames and locks on Windows (FlushFileBuffers, MoveFileExW, LockFileEx).
#include "system/durable_files.h"

#include <windows.h>

// Flushes files to disk, renames them with write-through, and uses a lock on a file's first byte
// to keep other holders out. SystemLockFile opens or creates the file and hands the caller a
// SystemFileLock that owns the open handle. That handle is the lock: SystemWriteLockNote writes
// through it, and SystemUnlockFile closes it and frees the object, so the pointer must not be used
// afterwards.
struct SystemFileLock {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

}  // namespace

bool SystemSyncFile(const std::string& path, std::string* error) {
    // FlushFileBuffers needs a handle with write access, though nothing is written here.
    HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = path + ": cannot be opened";
        return false;
    }
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    if (!flushed) *error = path + ": cannot be written to the disk";
    return flushed;
}

bool SystemRenameDurably(const std::string& from, const std::string& to, std::string* error) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = "cannot rename " + from + " to " + to;
        return false;
    }
    return true;
}

SystemLockResult SystemLockFile(const std::string& path, SystemFileLock** lock, std::string* error) {
    // Shared for deleting too: a locked temporary file is renamed into place or removed while
    // its lock is held.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = path + ": cannot be opened";
        return SystemLockFailed;
    }
    // The zeroed offset and the length of 1 lock byte 0, which works even in a newly created,
    // empty file.
    OVERLAPPED at = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // Read before CloseHandle, which may replace the last error.
        const DWORD failure = GetLastError();
        CloseHandle(file);
        // A lock held elsewhere is an ordinary result: error is left untouched.
        if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING) return SystemLockBusy;
        *error = path + ": cannot be locked";
        return SystemLockFailed;
    }
    *lock = new SystemFileLock{file};
    return SystemLockTaken;
}

void SystemWriteLockNote(SystemFileLock* lock, const std::string& text) {
    if (!lock) return;
    // The lock covers the first byte only; the note is written after it.
    LARGE_INTEGER at;
    at.QuadPart = 1;
    SetFilePointerEx(lock->file, at, nullptr, FILE_BEGIN);
    // Cuts off an earlier, longer note: with "123" the file ends up 4 bytes long.
    SetEndOfFile(lock->file);
    DWORD written = 0;
    WriteFile(lock->file, text.data(), DWORD(text.size()), &written, nullptr);
}

void SystemUnlockFile(SystemFileLock* lock) {
    if (!lock) return;
    CloseHandle(lock->file);
    delete lock;
}
