// The show's pictures and how each is sampled.
#include "scenes/show_textures.h"

#include "common/opengl.h"

namespace {

// One row per slot, in slot order.
const TextureFile SlotFiles[] = {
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
// TextureSlotCount, not the array's own length, is what ShowTextures passes on, so a missing row
// would let loops such as the one in ShowDataFiles run past the end. Only the number of rows is
// checked: two swapped rows still compile and put the wrong picture in both slots.
static_assert(sizeof SlotFiles / sizeof SlotFiles[0] == TextureSlotCount, "one file per slot");

}  // namespace

// A namespace-scope const is local to its source file by default; the extern declaration in the
// header is what lets other files link to this one.
const TextureList ShowTextures = {SlotFiles, TextureSlotCount};

// These wrappers bind the show's list so that they fit the argument-free function pointers of
// ShowNeed.
void PrepareShowTextures() { PrepareTextureTable(ShowTextures); }
// Has to use the same list as the preparation above, since both work on one texture table.
void LoadShowTextures() { LoadTextureTable(ShowTextures); }
void DropPreparedShowTextures() { DropPreparedTextureTable(); }
