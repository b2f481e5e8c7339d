// System layer: files that others must not see half-written, and locks that end with their
// holder.
#pragma once

#include <string>

// Writes what the system holds of the file at path to the disk, then the entry of its folder (so
// that a rename into place survives a crash). False with *error naming the failure.
bool SystemSyncFile(const std::string& path, std::string* error);

// Renames from over to (both in one folder), then writes the folder's entries to the disk. False
// with *error naming the failure, the file left at from.
bool SystemRenameDurably(const std::string& from, const std::string& to, std::string* error);

// A lock on a file that this process holds until it lets it go or ends (killed or not).
struct SystemFileLock;

enum SystemLockResult {
    SystemLockTaken,
    SystemLockBusy,    // another process holds it
    SystemLockFailed,  // the file cannot be opened or locked; *error says why
};
// Opens the file at path (made when missing; a symbolic link there is not followed) and takes the
// lock on it without waiting. On SystemLockTaken *lock is the caller's.
SystemLockResult SystemLockFile(const std::string& path, SystemFileLock** lock, std::string* error);
// Writes text into the locked file in place of what it held (who holds it, for others' messages).
void SystemWriteLockNote(SystemFileLock* lock, const std::string& text);
// Lets the lock go and closes the file. Null is ignored.
void SystemUnlockFile(SystemFileLock* lock);
