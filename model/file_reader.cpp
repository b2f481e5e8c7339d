#include "model/file_reader.h"

#include <atomic>
#include <cstdio>

#include "model/huge_pages.h"
#include "system/files.h"
#include "system/memory.h"

namespace {

// The file is read into a mapping of its own, on huge pages when large (see huge_pages.h), and
// the mapping is kept for the next file, so that loading model after model touches the same,
// already present pages instead of faulting fresh ones in: here a fault costs more than copying
// its page from the page cache. One reader at a time holds the kept buffer; a file read while it
// is held, or larger than KeptMaxBytes, gets a mapping that is not kept. The buffer lives as long
// as the process: not per thread, because thread-local objects with destructors run those
// destructors after their storage is gone on some C++ runtimes (MinGW-w64's), which corrupts
// whatever the heap gave that memory to next.
struct KeptBuffer {
    char* text;
    size_t capacity;
    std::atomic<bool> held;
};
KeptBuffer Kept = {nullptr, 0, {false}};
constexpr size_t KeptMaxBytes = size_t(16) << 20;

char EmptyText[1];

// Room for size bytes: the kept buffer, grown if need be, or a mapping of its own. The text
// being read is recorded in the FileText behind context, so that it can be given back.
char* TakeRoom(void* context, size_t size) {
    FileText* out = static_cast<FileText*>(context);
    if (size > KeptMaxBytes) {
        size_t mapped = size;
        void* map = MapLargeBuffer(&mapped);
        if (!map) return nullptr;
        *out = FileText{static_cast<char*>(map), size, mapped, false};
        return out->text;
    }
    if (Kept.held.exchange(true, std::memory_order_acquire)) {
        size_t mapped = size;
        void* map = MapLargeBuffer(&mapped);
        if (!map) return nullptr;
        *out = FileText{static_cast<char*>(map), size, mapped, false};
        return out->text;
    }
    if (Kept.capacity < size) {
        SystemUnmapMemory(Kept.text, Kept.capacity);  // nothing in it is needed: no copy
        size_t mapped = size;
        Kept.text = static_cast<char*>(MapLargeBuffer(&mapped));
        Kept.capacity = Kept.text ? mapped : 0;
        if (!Kept.text) {
            Kept.held.store(false, std::memory_order_release);
            return nullptr;
        }
    }
    *out = FileText{Kept.text, size, 0, true};
    return out->text;
}

void GiveRoomBack(void* context, char*, size_t) {
    FileText* out = static_cast<FileText*>(context);
    ReleaseFileText(*out);
    *out = FileText{};
}

}  // namespace

bool ReadWholeFile(const char* path, FileText* out) {
    FileText text{};
    const SystemReadRoom room = {TakeRoom, GiveRoomBack, &text};
    char* bytes = nullptr;
    size_t size = 0;
    const SystemReadResult result = SystemReadWholeFile(path, room, &bytes, &size);
    if (result == SystemReadKeptChanging)
        std::fprintf(stderr, "%s: the file kept changing while it was read; not loaded\n", path);
    if (result != SystemReadOk) return false;
    if (size == 0) {
        ReleaseFileText(text);  // whatever room was taken holds nothing
        *out = FileText{EmptyText, 0, 0, false};
        return true;
    }
    *out = text;
    return true;
}

void ReleaseFileText(const FileText& file) {
    if (file.mappedBytes) SystemUnmapMemory(file.text, file.mappedBytes);
    if (file.kept) Kept.held.store(false, std::memory_order_release);
}
