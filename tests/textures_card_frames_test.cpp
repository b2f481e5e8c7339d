// Overlay cards in headless frames of the show: each window's card one millisecond inside it. The scenes are
// left out and every slot holds a one-texel picture of its own colour, so the band between the bars tells
// which card was drawn.
#include "common/opengl.h"
#include <gtest/gtest.h>

#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "support/gl_test_env.h"
#include "support/show_frames.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "scenes/show_textures.h"
#include "scenes/timeline.h"

namespace {

void SlotColour(int slot, unsigned char rgb[3]) {
    rgb[0] = static_cast<unsigned char>(20 + slot * 10);
    rgb[1] = static_cast<unsigned char>(240 - slot * 9);
    rgb[2] = static_cast<unsigned char>(slot % 2 ? 60 : 180);
}

// The slot whose colour fills the whole band between the bars at ms; -1 for the plain black
// frame, -2 for anything else.
int CardAt(int ms) {
    RenderShowAt(ms, 10);
    std::vector<unsigned char> frame = ReadTestCanvas();
    const unsigned char* first = CanvasPixel(frame, 0, 164);
    for (int y = 164; y <= 436; y += 4)
        for (int x = 0; x < DesignWidth; x += 4) {
            const unsigned char* p = CanvasPixel(frame, x, y);
            if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) return -2;
        }
    if ((first[0] | first[1] | first[2]) == 0) return -1;
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        unsigned char rgb[3];
        SlotColour(slot, rgb);
        if (first[0] == rgb[0] && first[1] == rgb[1] && first[2] == rgb[2]) return slot;
    }
    return -2;
}

}  // namespace

TEST(CardFrames, EachWindowShowsItsCardInside) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    unsigned int saved[TextureSlotCount];
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        saved[slot] = TextureTable[slot];
        unsigned char rgb[3];
        SlotColour(slot, rgb);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        TextureTable[slot] = texture;
    }
    // The show's cards, no scenes.
    InstallTimeline({nullptr, 0, ShowTimeline.overlays, ShowTimeline.overlayCount, ShowTimeline.drawCard});

    // Each card of the show's timeline fills the band one millisecond inside its window, at both
    // ends (which rule opens and closes the windows is the composer's test's).
    for (int i = 0; i < ShowTimeline.overlayCount; ++i) {
        const OverlayEntry& card = ShowTimeline.overlays[i];
        const int first = int(card.startMs) + 1;
        const int last = card.endMs < float(ShowEndMs) ? int(card.endMs) - 1 : ShowEndMs - 1;
        EXPECT_EQ(CardAt(first), card.slot) << "just after " << card.startMs;
        EXPECT_EQ(CardAt(last), card.slot) << "at " << last;
    }

    InstallTimeline(ShowTimeline);
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        GLuint texture = TextureTable[slot];
        glDeleteTextures(1, &texture);
        TextureTable[slot] = saved[slot];
    }
}
