// Durable renames and locks on POSIX systems (fsync, rename, flock). flock locks are released by
// the system when the holder ends, however it ends; on NFS Linux maps them to the server's locks.
#include "system/durable_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct SystemFileLock {
    int fd = -1;
};

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncPath(const std::string& path, int flags, std::string* error) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // A folder that cannot be synced (some file systems refuse) is no failure of the file's.
    const bool synced = fsync(fd) == 0 || (flags & O_DIRECTORY) != 0;
    if (!synced) *error = path + ": " + std::strerror(errno);
    close(fd);
    return synced;
}

}  // namespace

bool SystemSyncFile(const std::string& path, std::string* error) {
    return SyncPath(path, O_RDONLY | O_NOFOLLOW, error) &&
           SyncPath(FolderOf(path), O_RDONLY | O_DIRECTORY, error);
}

bool SystemRenameDurably(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) != 0) {
        *error = "cannot rename " + from + " to " + to + ": " + std::strerror(errno);
        return false;
    }
    SyncPath(FolderOf(to), O_RDONLY | O_DIRECTORY, error);
    return true;
}

SystemLockResult SystemLockFile(const std::string& path, SystemFileLock** lock, std::string* error) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return SystemLockFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        close(fd);
        if (failure == EWOULDBLOCK) return SystemLockBusy;
        *error = path + ": " + std::strerror(failure);
        return SystemLockFailed;
    }
    *lock = new SystemFileLock{fd};
    return SystemLockTaken;
}

void SystemWriteLockNote(SystemFileLock* lock, const std::string& text) {
    if (!lock || ftruncate(lock->fd, 0) != 0) return;
    if (pwrite(lock->fd, text.data(), text.size(), 0) < 0) return;  // a note only
}

void SystemUnlockFile(SystemFileLock* lock) {
    if (!lock) return;
    close(lock->fd);  // closing the last descriptor lets the lock go
    delete lock;
}
