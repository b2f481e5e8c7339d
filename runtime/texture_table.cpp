// Texture table: the slots and their files, and the worker threads that decode the pictures
// ahead of the upload.
#include "runtime/texture_table.h"

#include <GL/gl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "system/threads.h"
#include "runtime/texture_upload.h"

namespace {

struct TextureSlotFile {
    const char* path;
    int wrap;
    int minFilter;
    int magFilter;
};

// One row per slot, in slot order.
const TextureSlotFile SlotFiles[] = {
    {"data/textures/ball.png", GL_REPEAT, GL_NEAREST, GL_NEAREST},
    {"data/textures/tunnl.png", GL_REPEAT, GL_LINEAR, GL_NEAREST},
    {"data/textures/zuv.png", GL_CLAMP, GL_NEAREST, GL_NEAREST},
    {"data/textures/quillo.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/marnet.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/dobrix.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet1.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet2.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet3.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet4.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet5.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet6.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet7.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet8.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/particle.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/demoname.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/pelwin.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/spike.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/credits.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/destroy.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/ring.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
};
static_assert(sizeof SlotFiles / sizeof SlotFiles[0] == TextureSlotCount, "one file per slot");

// The table's pictures, prepared ahead by worker threads. The workers take slots in order and
// write only their slot's record and its done flag (under the lock); LoadTextureTable reads a
// record once its flag is set, and releases it.
struct TablePreparation {
    std::thread workers[2];
    std::atomic<int> nextSlot{0};
    std::mutex lock;
    std::condition_variable slotDone;
    bool done[TextureSlotCount] = {};
    PreparedPicture pictures[TextureSlotCount];
    bool running = false;
};

// Everything the texture table owns: the texture names by slot and the preparation under way.
struct TextureTableState {
    unsigned int names[TextureSlotCount] = {};
    TablePreparation preparation;
};

TextureTableState Textures;

void PrepareSlots() {
    for (;;) {
        const int slot = Textures.preparation.nextSlot.fetch_add(1);
        if (slot >= TextureSlotCount) return;
        PreparePicture(SlotFiles[slot].path, &Textures.preparation.pictures[slot]);
        std::lock_guard<std::mutex> guard(Textures.preparation.lock);
        Textures.preparation.done[slot] = true;
        Textures.preparation.slotDone.notify_all();
    }
}

void JoinPreparation() {
    for (std::thread& worker : Textures.preparation.workers) {
        if (worker.joinable()) worker.join();
    }
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        ReleasePrepared(&Textures.preparation.pictures[slot]);
        Textures.preparation.done[slot] = false;
    }
    Textures.preparation.nextSlot = 0;
    Textures.preparation.running = false;
}

}  // namespace

unsigned int (&TextureTable)[TextureSlotCount] = Textures.names;

void PrepareTextureTable() {
    if (Textures.preparation.running) return;
    Textures.preparation.running = true;
    // At the lowest priority the workers take the core the main thread leaves, and the main
    // thread (making the context, then uploading) never waits for a worker's time slice.
    for (std::thread& worker : Textures.preparation.workers) {
        worker = std::thread([] {
            PlatformLowerThreadPriority();
            PrepareSlots();
        });
    }
}

void DropPreparedTextureTable() {
    if (Textures.preparation.running) JoinPreparation();
}

unsigned int SlotTexture(TextureSlot slot) {
    if (slot < 0 || slot >= TextureSlotCount) return 0;
    return Textures.names[slot];
}

void LoadTextureTable() {
    if (!Textures.preparation.running) {
        for (int slot = 0; slot < TextureSlotCount; ++slot) {
            const TextureSlotFile& file = SlotFiles[slot];
            Textures.names[slot] = LoadPngTexture(file.path, file.wrap, file.minFilter, file.magFilter);
        }
        return;
    }
    // The same OpenGL calls in the same order as LoadPngTexture's, with the decoding done ahead.
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        const TextureSlotFile& file = SlotFiles[slot];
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
