// Overlay cards in headless frames of the show: drawn one millisecond inside each window, never on
// a window's bound. The scenes are left out and the card slots emptied, so that every card is a
// plain white rectangle over the whole band between the bars, whatever the pictures are.
#include <gtest/gtest.h>

#include <vector>

#include "app/headless.h"
#include "gl_test_env.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "runtime/texture_table.h"

namespace {

bool OpenShow() {
    static bool ok = OpenHeadlessShow();
    return ok;
}

// Whether every sampled pixel between the bars is white.
bool BandIsWhite(int ms) {
    RenderShowAt(ms, 10);
    std::vector<unsigned char> frame = ReadTestCanvas();
    for (int y = 164; y <= 436; y += 4)
        for (int x = 0; x < DesignWidth; x += 4) {
            const unsigned char* p = CanvasPixel(frame, x, y);
            if ((p[0] & p[1] & p[2]) != 255) return false;
        }
    return true;
}

}  // namespace

TEST(CardFrames, DrawnInsideEachWindowAndNotOnItsBounds) {
    ASSERT_TRUE(OpenShow()) << PlatformLastError();
    unsigned int saved[TextureSlotCount];
    for (int slot = 0; slot < TextureSlotCount; ++slot) saved[slot] = TextureTable[slot];
    for (int i = 0; i < OverlayScheduleCount; ++i) TextureTable[OverlaySchedule[i].slot] = 0;
    static const SceneEntry noScenes[1] = {{0, 0, nullptr}};
    SetScheduleOverride(noScenes, 0, nullptr, 0);  // the real card schedule

    for (int i = 0; i < OverlayScheduleCount; ++i) {
        const OverlayEntry& entry = OverlaySchedule[i];
        int start = int(entry.startMs);
        EXPECT_FALSE(BandIsWhite(start)) << "card on its window's start " << start;
        EXPECT_TRUE(BandIsWhite(start + 1)) << "no card just after " << start;
        if (entry.endMs < 122300.0f) {
            int end = int(entry.endMs);
            EXPECT_TRUE(BandIsWhite(end - 1)) << "no card just before " << end;
            EXPECT_FALSE(BandIsWhite(end)) << "card on its window's end " << end;
        } else {
            EXPECT_TRUE(BandIsWhite(122299)) << "no card at the end of the show";
        }
    }

    SetScheduleOverride(nullptr, 0, nullptr, 0);
    for (int slot = 0; slot < TextureSlotCount; ++slot) TextureTable[slot] = saved[slot];
}
