// The scene windows on frames of the headless show: nothing at a window's bounds, the scene just
// inside them.
#include <gtest/gtest.h>

#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "support/gl_test_env.h"
#include "runtime/composer.h"
#include "scenes/timeline.h"

namespace {

bool OpenShow() {
    static bool ok = OpenHeadlessShow();
    return ok;
}

std::vector<unsigned char> FrameAt(int ms) {
    RenderShowAt(ms);
    return ReadTestCanvas();
}

// Frames with the cards left out, so that a card (a white one when its picture is missing) cannot
// hide the scene; with or without the scene entries.
std::vector<unsigned char> FrameWithoutCardsAt(int ms, bool withScenes) {
    InstallTimeline({withScenes ? ShowTimeline.scenes : nullptr, withScenes ? ShowTimeline.sceneCount : 0,
                     nullptr, 0, nullptr});
    std::vector<unsigned char> frame = FrameAt(ms);
    InstallTimeline(ShowTimeline);
    return frame;
}

bool AllBlack(const std::vector<unsigned char>& rgba) {
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return false;
    return true;
}

int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
    return count;
}

struct SceneWindow {
    const char* name;
    int startMs, endMs;
    int firstVisibleMs;  // the first time inside the window at which the scene draws anything
};

const SceneWindow Windows[] = {
    {"sphere", 0, 25000, 1},
    {"ring tunnel", 38000, 49010, 38001},
    {"ribbons", 49010, 77000, 49501},
    {"particles", 77000, 89500, 77001},
    {"twin spheres", 89500, 110000, 89501},
};

}  // namespace

TEST(SceneWindows, NoSceneAtTheBoundsOfItsWindow) {
    ASSERT_TRUE(OpenShow());
    // No card is shown at any of these instants either, so the whole frame is black.
    for (const SceneWindow& w : Windows) {
        EXPECT_TRUE(AllBlack(FrameAt(w.startMs))) << w.name << " at " << w.startMs;
        EXPECT_TRUE(AllBlack(FrameAt(w.endMs))) << w.name << " at " << w.endMs;
    }
    // The ribbon entry runs from 49010 ms on, but its bands start only after 49500 ms.
    EXPECT_TRUE(AllBlack(FrameAt(49500)));
}

TEST(SceneWindows, SceneJustInsideItsWindow) {
    ASSERT_TRUE(OpenShow());
    for (const SceneWindow& w : Windows) {
        for (int ms : {w.firstVisibleMs, w.endMs - 1}) {
            SCOPED_TRACE(testing::Message() << w.name << " at " << ms);
            const std::vector<unsigned char> withScene = FrameWithoutCardsAt(ms, true);
            const std::vector<unsigned char> withoutScene = FrameWithoutCardsAt(ms, false);
            EXPECT_GT(DifferingPixels(withScene, withoutScene), 1000);
        }
    }
}
