// Texture table: the texture names by slot, and the worker threads that decode the pictures
// ahead of the upload.
#include "runtime/texture_table.h"

#include "common/opengl.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/texture_upload.h"
#include "system/threads.h"

namespace {

// The table's pictures, prepared ahead by worker threads. The workers take slots in order and
// write only their slot's record and its done flag (under the lock); LoadTextureTable reads a
// record once its flag is set, and releases it.
struct TablePreparation {
    std::thread workers[2];
    std::atomic<int> nextSlot{0};
    std::mutex lock;
    std::condition_variable slotDone;
    TextureList list = {nullptr, 0};  // what the workers decode
    bool done[MaxTextureSlots] = {};
    PreparedPicture pictures[MaxTextureSlots];
    bool running = false;
};

// Everything the texture table owns: the texture names by slot and the preparation under way.
struct TextureTableState {
    unsigned int names[MaxTextureSlots] = {};
    TablePreparation preparation;
};

TextureTableState Textures;

void PrepareSlots() {
    for (;;) {
        const int slot = Textures.preparation.nextSlot.fetch_add(1);
        if (slot >= Textures.preparation.list.count) return;
        PreparePicture(Textures.preparation.list.files[slot].path, &Textures.preparation.pictures[slot]);
        std::lock_guard<std::mutex> guard(Textures.preparation.lock);
        Textures.preparation.done[slot] = true;
        Textures.preparation.slotDone.notify_all();
    }
}

void JoinPreparation() {
    for (std::thread& worker : Textures.preparation.workers) {
        if (worker.joinable()) worker.join();
    }
    for (int slot = 0; slot < MaxTextureSlots; ++slot) {
        ReleasePrepared(&Textures.preparation.pictures[slot]);
        Textures.preparation.done[slot] = false;
    }
    Textures.preparation.nextSlot = 0;
    Textures.preparation.running = false;
}

}  // namespace

unsigned int (&TextureTable)[MaxTextureSlots] = Textures.names;

// The slots of a list that the table holds: a list longer than the table loads its first
// MaxTextureSlots pictures.
static int UsableSlots(const TextureList& list) {
    if (!list.files || list.count < 0) return 0;
    return list.count < MaxTextureSlots ? list.count : MaxTextureSlots;
}

void PrepareTextureTable(const TextureList& list) {
    if (Textures.preparation.running) return;
    Textures.preparation.running = true;
    Textures.preparation.list = {list.files, UsableSlots(list)};
    // At the lowest priority the workers take the core the main thread leaves, and the main
    // thread (making the context, then uploading) never waits for a worker's time slice.
    for (std::thread& worker : Textures.preparation.workers) {
        worker = std::thread([] {
            SystemLowerThreadPriority();
            PrepareSlots();
        });
    }
}

void DropPreparedTextureTable() {
    if (Textures.preparation.running) JoinPreparation();
}

unsigned int SlotTexture(TextureSlot slot) {
    if (slot < 0 || slot >= MaxTextureSlots) return 0;
    return Textures.names[slot];
}

void LoadTextureTable(const TextureList& list) {
    const int count = UsableSlots(list);
    // Prepared pictures serve only the list they were prepared from.
    if (Textures.preparation.running &&
        (Textures.preparation.list.files != list.files || Textures.preparation.list.count != count))
        JoinPreparation();
    if (!Textures.preparation.running) {
        for (int slot = 0; slot < count; ++slot) {
            const TextureFile& file = list.files[slot];
            Textures.names[slot] = LoadPngTexture(file.path, file.wrap, file.minFilter, file.magFilter);
        }
        return;
    }
    // The same OpenGL calls in the same order as LoadPngTexture's, with the decoding done ahead.
    for (int slot = 0; slot < count; ++slot) {
        const TextureFile& file = list.files[slot];
        const unsigned int name = NewBoundTexture(file.wrap, file.minFilter, file.magFilter);
        {
            std::unique_lock<std::mutex> guard(Textures.preparation.lock);
            Textures.preparation.slotDone.wait(guard, [slot] { return Textures.preparation.done[slot]; });
        }
        Textures.names[slot] = FinishTexture(file.path, Textures.preparation.pictures[slot], name);
        ReleasePrepared(&Textures.preparation.pictures[slot]);
    }
    JoinPreparation();
}
