#include "model/file_reader.h"

#include <cstdio>

#include "model/huge_pages.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// The file is read into a mapping of its own, on huge pages when large (see huge_pages.h), and
// it is kept for the next file of the same thread, so that loading model after model touches
// the same, already present pages instead of faulting fresh ones in: here a fault costs more
// than copying its page from the page cache. Files larger than KeptMaxBytes get a mapping that
// is not kept.
struct KeptBuffer {
    char* text = nullptr;
    size_t capacity = 0;
    ~KeptBuffer() { PlatformUnmapMemory(text, capacity); }
};
thread_local KeptBuffer Kept;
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
    if (Kept.capacity < size) {
        PlatformUnmapMemory(Kept.text, Kept.capacity);  // nothing in it is needed: no copy
        size_t mapped = size;
        Kept.text = static_cast<char*>(MapLargeBuffer(&mapped));
        Kept.capacity = Kept.text ? mapped : 0;
        if (!Kept.text) return nullptr;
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
    const PlatformReadRoom room = {TakeRoom, GiveRoomBack, &text};
    char* bytes = nullptr;
    size_t size = 0;
    const PlatformReadResult result = PlatformReadWholeFile(path, room, &bytes, &size);
    if (result == PlatformReadKeptChanging)
        std::fprintf(stderr, "%s: the file kept changing while it was read; not loaded\n", path);
    if (result != PlatformReadOk) return false;
    *out = size == 0 ? FileText{EmptyText, 0, 0, false} : text;
    return true;
}

void ReleaseFileText(const FileText& file) {
    if (file.mappedBytes) PlatformUnmapMemory(file.text, file.mappedBytes);
}
