// Platform layer: files that others must not see half-written, and locks that end with their
// holder.
#pragma once

#include <string>

// Writes what the system holds of the file at path to the disk, then the entry of its folder (so
// that a rename into place survives a crash). False with *error naming the failure.
bool PlatformSyncFile(const std::string& path, std::string* error);

// Renames from over to (both in one folder), then writes the folder's entries to the disk. False
// with *error naming the failure, the file left at from.
bool PlatformRenameDurably(const std::string& from, const std::string& to, std::string* error);

// A lock on a file that this process holds until it lets it go or ends (killed or not).
struct PlatformFileLock;

enum PlatformLockResult {
    PlatformLockTaken,
    PlatformLockBusy,    // another process holds it
    PlatformLockFailed,  // the file cannot be opened or locked; *error says why
};
// Opens the file at path (made when missing; a symbolic link there is not followed) and takes the
// lock on it without waiting. On PlatformLockTaken *lock is the caller's.
PlatformLockResult PlatformLockFile(const std::string& path, PlatformFileLock** lock, std::string* error);
// Writes text into the locked file in place of what it held (who holds it, for others' messages).
void PlatformWriteLockNote(PlatformFileLock* lock, const std::string& text);
// Lets the lock go and closes the file. Null is ignored.
void PlatformUnlockFile(PlatformFileLock* lock);
